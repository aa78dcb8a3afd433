# cmake -DOUT=file.cpp -DDIR=data/profiles -P embed_profiles.cmake
# Writes the printer profiles of DIR into OUT as byte arrays, found by family
# name through EmbeddedProfile.
file(GLOB profiles ${DIR}/*.icc)
list(SORT profiles)
set(body "// Made by embed_profiles.cmake from data/profiles: do not edit.\n#include \"printer_profile.h\"\n\nnamespace tablegen {\nnamespace {\n")
set(index "")
foreach(p ${profiles})
  get_filename_component(name ${p} NAME_WE)
  file(READ ${p} hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" hex "${hex}")
  string(APPEND body "const uint8_t k_${name}[] = {\n${hex}};\n")
  string(APPEND index "  if (family == \"${name}\") return {k_${name}, sizeof k_${name}};\n")
endforeach()
string(APPEND body "}  // namespace\n\nProfileBytes EmbeddedProfile(const std::string& family) {\n${index}  return {};\n}\n\n}  // namespace tablegen\n")
file(WRITE ${OUT}.tmp "${body}")
file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
file(REMOVE ${OUT}.tmp)
