#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace kestrane::test {

// Binary property-list bytes built object by object (one-byte offsets and
// references), so a test can damage any part of a file.
namespace bplist {

std::string asciiText(const std::string& text);
std::string utf16Text(const std::u16string& text);
std::string integer(uint8_t value);
std::string array(const std::vector<uint8_t>& refs);
std::string dictionary(const std::vector<uint8_t>& keyRefs, const std::vector<uint8_t>& valueRefs);
// "bplist00", the objects, the offset table and the trailer.
std::string file(const std::vector<std::string>& objects, uint8_t top = 0);
// {"é\0": 1}, whose key libplist cannot read without stopping the process.
std::string nulKeyFile();

}  // namespace bplist

}  // namespace kestrane::test
