# Writes a C++ source that holds a file's bytes: cmake -DINPUT=file -DOUTPUT=source.cpp -DNAME=symbol -P
# EmbedFile.cmake gives "extern const unsigned char NAME[]" and "extern const unsigned long NAME_size".
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}" "// Generated from ${INPUT} by cmake/EmbedFile.cmake.\n"
  "extern const unsigned char ${NAME}[];\nextern const unsigned long ${NAME}_size;\n"
  "const unsigned char ${NAME}[] = { ${bytes} 0 };\nconst unsigned long ${NAME}_size = ${size};\n")
