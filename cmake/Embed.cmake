# Writes a data file as a C++ source holding its bytes (run by zb_embed at
# build time): cmake -DINPUT=<file> -DOUTPUT=<source> -DSYMBOL=<name> -P Embed.cmake
file(READ ${INPUT} hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "'\\\\x\\1'," bytes "${hex}")
string(REGEX REPLACE "(('\\\\x[0-9a-f][0-9a-f]',){16})" "\\1\n  " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Generated from ${INPUT}.\n#include \"zb_embedded.h\"\n\nnamespace {\nconst char kBytes[] = {\n  ${bytes}'\\0'};\n}  // namespace\n\nextern const EmbeddedFile ${SYMBOL} = {kBytes, ${size}};\n")
