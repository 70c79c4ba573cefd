# cmake -DINPUT=<file> -DOUTPUT=<file.cpp> -DSYMBOL=<name> -P EmbedBytes.cmake
# Writes a C++ source that holds INPUT's bytes as vizeru::<SYMBOL> and vizeru::<SYMBOL>Size.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
# About 16 bytes to a line keeps the file readable in an editor.
string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){16})" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated from ${INPUT} by cmake/EmbedBytes.cmake; do not edit.
namespace vizeru {
extern const unsigned char ${SYMBOL}[];
extern const int ${SYMBOL}Size;
const unsigned char ${SYMBOL}[] = {
${bytes}
};
const int ${SYMBOL}Size = ${size};
} // namespace vizeru
")
# Only a changed translation rebuilds the core's object.
execute_process(COMMAND "${CMAKE_COMMAND}" -E copy_if_different "${OUTPUT}.tmp" "${OUTPUT}")
file(REMOVE "${OUTPUT}.tmp")
