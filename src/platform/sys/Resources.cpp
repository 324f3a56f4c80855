#include "platform/sys/Resources.h"

namespace plat::sys {

// Finds a resource by scanning the embedded table up to its entry with a null name.
ResourceBytes FindResource(std::string_view name)
{
    for (const EmbeddedResource* r = kEmbeddedResources; r->name; ++r)
        if (name == r->name) return ResourceBytes{r->data, r->size};
    return {};
}

} // namespace plat::sys
