#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane::test {

// Binary property-list bytes built object by object, so a test can damage any
// part of a file. Offsets and references take `width` bytes (1 to 8), the
// same in the containers and in the file.
namespace bplist {

std::string asciiText(const std::string& text);
std::string utf16Text(const std::u16string& text);
std::string integer(uint8_t value);
std::string array(const std::vector<unsigned>& refs, int width = 1);
std::string dictionary(const std::vector<unsigned>& keyRefs, const std::vector<unsigned>& valueRefs);
// "bplist00", the objects, the offset table and the trailer.
std::string file(const std::vector<std::string>& objects, unsigned top = 0, int width = 1);
// {"é\0": 1}, whose key libplist cannot read without stopping the process.
std::string nulKeyFile();

}  // namespace bplist

}  // namespace kestrane::test
