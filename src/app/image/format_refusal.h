#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

// Files that a folder of scans holds beside its images, and images in formats
// or encodings that no decoder here reads, told by their first bytes: the
// report names what the file is, where a decoder would find it damaged.

// How many of a file's first bytes are looked at, at most.
inline constexpr std::size_t format_head_bytes = 1024;

// Why a file that begins with `head` (its first format_head_bytes bytes, or
// all of it) is refused, or nothing.
std::string format_refusal(std::span<const std::uint8_t> head);
