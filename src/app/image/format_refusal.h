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

// How many of the first bytes of a file in no image format are looked at to
// name what it is: an XML document's prolog can run long (an editor's comment,
// a document type declaring its entities) before its root element.
inline constexpr std::size_t document_head_bytes = std::size_t(1) << 20;

// What a file that is in no image format and begins with `head` (its first
// document_head_bytes bytes, or all of it) is: a PDF document where "%PDF-"
// comes within its first 1024 bytes, after whatever junk, as PDF readers find
// it; an SVG drawing where it is an XML document whose root element is svg;
// and otherwise a file in no image format that can be read.
std::string unknown_format_reason(std::span<const std::uint8_t> head);
