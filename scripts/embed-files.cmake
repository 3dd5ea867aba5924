# Writes a C++ source holding every file under ROOT whose name ends in EXTENSION, as byte arrays,
# for the program to find by path relative to ROOT.
#   cmake -DROOT=DIR -DEXTENSION=.sql -DOUTPUT=FILE.cpp -DHEADER=INCLUDE -DNAMESPACE=NS -DFUNCTION=NAME
#         -P embed-files.cmake
# The source defines `const std::vector<EmbeddedFile>& FUNCTION()`, declared in HEADER.
file(GLOB_RECURSE files RELATIVE "${ROOT}" "${ROOT}/*${EXTENSION}")
list(SORT files)

string(REPEAT "0x[0-9a-f][0-9a-f]," 20 line)
set(arrays "")
set(entries "")
set(index 0)
foreach(file IN LISTS files)
    file(READ "${ROOT}/${file}" hex HEX)
    string(LENGTH "${hex}" digits)
    math(EXPR size "${digits} / 2")
    # Bytes as 0x.., twenty to a line; a final 0 keeps the array non-empty.
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
    string(REGEX REPLACE "(${line})" "\\1\n    " bytes "${bytes}")
    string(APPEND arrays "// ${file}\nconst unsigned char kFile${index}[] = {\n    ${bytes}0};\n")
    string(APPEND entries "      {\"${file}\", {reinterpret_cast<const char*>(kFile${index}), ${size}}},\n")
    math(EXPR index "${index} + 1")
endforeach()

set(text "// Generated from ${ROOT} by embed-files.cmake: do not edit.
#include \"${HEADER}\"

namespace ${NAMESPACE} {

namespace {

${arrays}
}  // namespace

const std::vector<EmbeddedFile>& ${FUNCTION}() {
  static const std::vector<EmbeddedFile> files = {
${entries}  };
  return files;
}

}  // namespace ${NAMESPACE}
")

file(WRITE "${OUTPUT}" "${text}")
