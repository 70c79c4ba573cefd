# One interface target carries the language level, warnings and sanitizer flags
# for every target of the project.
add_library(vizeru_config INTERFACE)
target_compile_features(vizeru_config INTERFACE cxx_std_20)
target_compile_options(vizeru_config INTERFACE -Wall -Wextra)
target_compile_definitions(vizeru_config INTERFACE
    QT_NO_URL_CAST_FROM_STRING
    QT_NO_NARROWING_CONVERSIONS_IN_CONNECT
    QT_NO_FOREACH)

option(VIZERU_WERROR "Treat warnings as errors" OFF)
if(VIZERU_WERROR)
    target_compile_options(vizeru_config INTERFACE -Werror)
endif()

# AddressSanitizer + UndefinedBehaviorSanitizer, or ThreadSanitizer (they cannot be combined).
option(VIZERU_SANITIZE "Build with AddressSanitizer and UndefinedBehaviorSanitizer" OFF)
option(VIZERU_TSAN "Build with ThreadSanitizer" OFF)
if(VIZERU_SANITIZE AND VIZERU_TSAN)
    message(FATAL_ERROR "VIZERU_SANITIZE and VIZERU_TSAN are mutually exclusive")
endif()
if((VIZERU_SANITIZE OR VIZERU_TSAN) AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12 reports std::variant moves as maybe-uninitialized once a sanitizer instruments
    # them; the plain build checks the same code without that noise. (Clang, used for the fuzz
    # targets, has no such warning and would warn about the option.)
    add_compile_options(-Wno-maybe-uninitialized)
endif()
if(VIZERU_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()
if(VIZERU_TSAN)
    add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
    add_link_options(-fsanitize=thread)
endif()
