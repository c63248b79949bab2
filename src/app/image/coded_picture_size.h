#pragma once

#include "app/image/decoding_budget.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// The sides of the pictures that a coded stream declares before any of it is
// decoded, which is what its decoder allocates, whatever the file around it
// says: an HEVC sequence parameter set, an AV1 sequence header.

// The sides that the HEVC sequence parameter set `nal` (a NAL unit of type 33,
// its header included) declares; nothing when it is cut short.
std::optional<PageSize> hevc_sequence_size(const std::uint8_t* nal, std::size_t size);

// The largest sides that the sequence parameter sets of an HEVC decoder
// configuration (the content of an 'hvcC' box) declare; nothing when it holds
// none that can be read.
std::optional<PageSize> hevc_configuration_size(std::span<const std::uint8_t> configuration);

// The largest frame that the sequence header of an AV1 decoder configuration
// (the content of an 'av1C' box) declares; nothing when it holds none, as it
// may, or it is cut short.
std::optional<PageSize> av1_configuration_size(std::span<const std::uint8_t> configuration);
// The largest frame that the sequence headers among the AV1 OBUs `obus`
// (each with its size field, as a HEIF item holds them) declare; nothing
// when there is none.
std::optional<PageSize> av1_sequence_size(std::span<const std::uint8_t> obus);
