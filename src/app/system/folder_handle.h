#pragma once

#include <dirent.h>

#include <memory>

struct FolderCloser {
    void operator()(DIR* folder) const noexcept { closedir(folder); }
};

// A folder open for listing (opendir), closed with its owner; null when it could not be opened.
using FolderHandle = std::unique_ptr<DIR, FolderCloser>;
