#pragma once
// The program's own resources (menu, dialog templates, pictures), built into
// the executable from the resources/ folder.

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace plat::sys {

struct EmbeddedResource {
    const char* name;
    const unsigned char* data;
    size_t size;
};

extern const EmbeddedResource kEmbeddedResources[];

struct ResourceBytes {
    const uint8_t* data = nullptr;
    size_t size = 0;
    bool Found() const { return data != nullptr; }
    std::string_view Text() const { return {reinterpret_cast<const char*>(data), size}; }
};

// By file name relative to resources/; not found gives an empty result.
ResourceBytes FindResource(std::string_view name);

} // namespace plat::sys
