#include "app/system/folder_listing.h"

#include "app/system/folder_handle.h"

#include <fnmatch.h>
#include <sys/stat.h>

#include <memory>
#include <string_view>

// glob(3) would match the same paths, but glibc's hands them back in blocks of
// growing size, the newest block first, once a folder holds more than 64 of
// them: the listing's order is lost even with GLOB_NOSORT. So the pattern is
// walked here part by part, each folder read with readdir(3) and each name
// matched with fnmatch(3) under the flags that glob(3) gives it.

namespace {

// Whether glob(3) takes `part` for a pattern: it holds a wildcard, or a "["
// that a "]" closes. Any other part is a name, taken as it stands.
bool is_pattern(std::string_view part)
{
    if (part.find_first_of("*?") != std::string_view::npos)
        return true;
    const std::size_t open = part.find('[');
    return open != std::string_view::npos && part.find(']', open + 1) != std::string_view::npos;
}

// Appends the paths of the names in the folder `prefix` (a path ending in "/",
// or empty for the current folder) that `part` matches, in the listing's order.
// A leading "." is matched only by a leading "." of the part, and a backslash
// is an ordinary character. A folder that cannot be read adds nothing.
void add_matches(const std::string& prefix, const std::string& part, std::vector<std::string>& paths)
{
    const FolderHandle folder(opendir(prefix.empty() ? "." : prefix.c_str()));
    if (!folder)
        return;
    while (const dirent* entry = readdir(folder.get()))
        if (fnmatch(part.c_str(), entry->d_name, FNM_PERIOD | FNM_NOESCAPE) == 0)
            paths.push_back(prefix + entry->d_name);
}

}  // namespace

std::vector<std::string> list_entries(const std::string& pattern)
{
    // Each path is kept as it will be given back: the pattern's own text, with
    // every pattern part replaced by a name that it matches.
    std::vector<std::string> paths{""};
    std::string_view rest = pattern;
    bool last_part_is_pattern = false;
    while (!rest.empty()) {
        const std::size_t part_start = rest.find_first_not_of('/');
        const std::string_view separators = rest.substr(0, part_start);
        for (std::string& path : paths)
            path.append(separators);
        if (part_start == std::string_view::npos)
            break;
        rest.remove_prefix(part_start);
        const std::string part(rest.substr(0, rest.find('/')));
        rest.remove_prefix(part.size());

        last_part_is_pattern = is_pattern(part);
        if (!last_part_is_pattern) {
            for (std::string& path : paths)
                path.append(part);
            continue;
        }
        std::vector<std::string> matches;
        for (const std::string& prefix : paths)
            add_matches(prefix, part, matches);
        paths = std::move(matches);
    }
    // A name at the end is a match only where it exists.
    if (!last_part_is_pattern)
        std::erase_if(paths, [](const std::string& path) {
            struct stat status {};
            return path.empty() || lstat(path.c_str(), &status) != 0;
        });
    return paths;
}
