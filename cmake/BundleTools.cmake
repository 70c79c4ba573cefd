# The system programs the application runs, linked into the tools tree beside the
# executables (build tree) and into the installed tools tree (cmake --install, the package's
# private folder). Our own TMK programs are built straight into the same tree (tmk/CMakeLists.txt).
#   tools/media/linux/<arch>/media-proc     -> ffmpeg
#   tools/media/linux/<arch>/media-info     -> ffprobe
#   tools/audio/linux/<arch>/audio-fp       -> fpcalc
#   tools/runtime/linux/<arch>/node-runtime -> node
set(VIZERU_BUNDLED_PROGRAMS
    "ffmpeg|media|media-proc"
    "ffprobe|media|media-info"
    "fpcalc|audio|audio-fp"
    "node|runtime|node-runtime")

set(_bundle_commands)
foreach(entry IN LISTS VIZERU_BUNDLED_PROGRAMS)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 program)
    list(GET parts 1 kind)
    list(GET parts 2 name)
    string(TOUPPER "VIZERU_${program}_EXECUTABLE" var)
    find_program(${var} NAMES ${program})
    if(NOT ${var})
        message(WARNING "${program} not found: tools/${kind}/linux/${VIZERU_ARCH}/${name} is left out "
                        "(scripts/setup.sh installs it)")
        continue()
    endif()
    set(subdir ${kind}/linux/${VIZERU_ARCH})
    list(APPEND _bundle_commands
        COMMAND ${CMAKE_COMMAND} -E make_directory ${VIZERU_TOOLS_DIR}/${subdir}
        COMMAND ${CMAKE_COMMAND} -E create_symlink ${${var}} ${VIZERU_TOOLS_DIR}/${subdir}/${name})
    install(CODE "
        set(_dir \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${VIZERU_INSTALL_TOOLS_DIR}/${subdir}\")
        file(MAKE_DIRECTORY \"\${_dir}\")
        file(REMOVE \"\${_dir}/${name}\")
        file(CREATE_LINK \"${${var}}\" \"\${_dir}/${name}\" SYMBOLIC)
        message(STATUS \"Linking: \${_dir}/${name} -> ${${var}}\")")
endforeach()

# Re-made at every build, so a removed link comes back.
add_custom_target(bundle_tools ALL ${_bundle_commands}
    COMMENT "Linking the outside programs into ${VIZERU_TOOLS_DIR}" VERBATIM)
