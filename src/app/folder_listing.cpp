#include "app/folder_listing.h"

#include <glob.h>

#include <memory>
#include <new>

namespace {

struct GlobFree {
    void operator()(glob_t* matches) const { globfree(matches); }
};

}  // namespace

std::vector<std::string> list_entries(const std::string& pattern)
{
    glob_t matches{};
    const std::unique_ptr<glob_t, GlobFree> owner(&matches);
    switch (glob(pattern.c_str(), GLOB_NOSORT | GLOB_NOESCAPE, nullptr, &matches)) {
    case 0:
        break;
    case GLOB_NOSPACE:
        throw std::bad_alloc();
    default:  // GLOB_NOMATCH, or a folder that could not be read
        return {};
    }
    return std::vector<std::string>(matches.gl_pathv, matches.gl_pathv + matches.gl_pathc);
}
