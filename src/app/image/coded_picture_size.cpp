#include "app/image/coded_picture_size.h"

#include <algorithm>
#include <vector>

namespace {

// The bits of a coded header, HEVC's emulation prevention bytes taken out.
class CodedBits {
public:
    CodedBits(const std::uint8_t* data, std::size_t size, bool emulation_prevention)
    {
        // What the sides need lies within the first 120 bytes or so (a
        // profile for each of 7 sub-layers at most; an AV1 header's operating
        // points, 32 at most, of a few bytes each).
        constexpr std::size_t enough = 256;
        for (std::size_t at = 0, zeros = 0; at < size && bytes_.size() < enough; ++at) {
            if (emulation_prevention && zeros >= 2 && data[at] == 3) {
                zeros = 0;
                continue;
            }
            zeros = data[at] == 0 ? zeros + 1 : 0;
            bytes_.push_back(data[at]);
        }
    }

    std::uint32_t bits(int count)
    {
        std::uint32_t value = 0;
        for (int i = 0; i < count; ++i) {
            if (position_ >= bytes_.size() * 8) {
                overrun_ = true;
                return 0;
            }
            value = value << 1 | ((bytes_[position_ / 8] >> (7 - position_ % 8)) & 1);
            ++position_;
        }
        return value;
    }
    void skip(int count) { bits(count); }
    bool flag() { return bits(1) != 0; }
    // ue(v), an unsigned Exp-Golomb code; AV1's uvlc() is the same code.
    std::uint32_t unsigned_code()
    {
        int zeros = 0;
        while (bits(1) == 0 && !overrun_)
            if (++zeros > 31) {
                overrun_ = true;
                return 0;
            }
        return std::uint32_t((std::uint64_t(1) << zeros) - 1 + bits(zeros));
    }
    bool overrun() const { return overrun_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool overrun_ = false;
};

PageSize larger(const std::optional<PageSize>& one, const PageSize& other)
{
    if (!one || one->width * one->height < other.width * other.height)
        return other;
    return *one;
}

}  // namespace

std::optional<PageSize> hevc_sequence_size(const std::uint8_t* nal, std::size_t size)
{
    CodedBits bits(nal, size, true);
    bits.skip(16);  // the NAL unit header
    bits.skip(4);   // sps_video_parameter_set_id
    const int sub_layers = int(bits.bits(3));
    bits.skip(1);  // sps_temporal_id_nesting_flag
    // profile_tier_level(1, sub_layers): the general profile and level, then
    // which sub-layers carry a profile and a level of their own.
    bits.skip(88 + 8);
    bool profile_present[8] = {};
    bool level_present[8] = {};
    for (int layer = 0; layer < sub_layers; ++layer) {
        profile_present[layer] = bits.flag();
        level_present[layer] = bits.flag();
    }
    if (sub_layers > 0)
        bits.skip(2 * (8 - sub_layers));
    for (int layer = 0; layer < sub_layers; ++layer)
        bits.skip((profile_present[layer] ? 88 : 0) + (level_present[layer] ? 8 : 0));
    bits.unsigned_code();  // sps_seq_parameter_set_id
    if (bits.unsigned_code() == 3)  // chroma_format_idc
        bits.skip(1);               // separate_colour_plane_flag
    const std::int64_t width = bits.unsigned_code();
    const std::int64_t height = bits.unsigned_code();
    if (bits.overrun())
        return std::nullopt;
    return PageSize{width, height};
}

std::optional<PageSize> hevc_configuration_size(std::span<const std::uint8_t> configuration)
{
    // HEVCDecoderConfigurationRecord: 22 bytes of profile and format, then
    // arrays of NAL units by type, each unit after its length in 2 bytes.
    constexpr std::size_t record_head = 22;
    if (configuration.size() <= record_head)
        return std::nullopt;
    std::optional<PageSize> largest;
    std::size_t at = record_head + 1;
    for (int array = 0, arrays = configuration[record_head]; array < arrays; ++array) {
        if (configuration.size() - at < 3)
            return largest;
        const int type = configuration[at] & 0x3F;
        const std::size_t units = std::size_t(configuration[at + 1]) << 8 | configuration[at + 2];
        at += 3;
        for (std::size_t unit = 0; unit < units; ++unit) {
            if (configuration.size() - at < 2)
                return largest;
            const std::size_t length = std::size_t(configuration[at]) << 8 | configuration[at + 1];
            at += 2;
            if (length > configuration.size() - at)
                return largest;
            if (type == 33)
                if (const std::optional<PageSize> size = hevc_sequence_size(configuration.data() + at, length))
                    largest = larger(largest, *size);
            at += length;
        }
    }
    return largest;
}

std::optional<PageSize> av1_configuration_size(std::span<const std::uint8_t> configuration)
{
    // AV1CodecConfigurationRecord: 4 bytes, then OBUs.
    return configuration.size() < 4 ? std::nullopt : av1_sequence_size(configuration.subspan(4));
}

std::optional<PageSize> av1_sequence_size(std::span<const std::uint8_t> configuration)
{
    std::optional<PageSize> largest;
    for (std::size_t at = 0; at < configuration.size();) {
        const std::uint8_t header = configuration[at];
        const int type = (header >> 3) & 0xF;
        std::size_t payload_at = at + (header & 0x04 ? 2 : 1);
        std::uint64_t payload = 0;
        if (!(header & 0x02))  // no size field: the OBU runs to the end
            return largest;
        for (int length = 0;; ++length) {
            if (length == 8 || payload_at >= configuration.size())
                return largest;
            const std::uint8_t byte = configuration[payload_at++];
            payload |= std::uint64_t(byte & 0x7F) << (7 * length);
            if (!(byte & 0x80))
                break;
        }
        if (payload > configuration.size() - payload_at)
            return largest;
        at = payload_at + std::size_t(payload);
        if (type != 1)  // OBU_SEQUENCE_HEADER
            continue;
        // sequence_header_obu(), as far as the largest frame's sides.
        CodedBits bits(configuration.data() + payload_at, std::size_t(payload), false);
        bits.skip(3);  // seq_profile
        bits.skip(1);  // still_picture
        if (bits.flag()) {  // reduced_still_picture_header
            bits.skip(5);   // seq_level_idx[0]
        } else {
            bool decoder_model_info = false;
            int buffer_delay_bits = 0;
            if (bits.flag()) {     // timing_info_present_flag
                bits.skip(32 + 32);  // num_units_in_display_tick, time_scale
                if (bits.flag())     // equal_picture_interval
                    bits.unsigned_code();
                decoder_model_info = bits.flag();
                if (decoder_model_info) {
                    buffer_delay_bits = int(bits.bits(5)) + 1;
                    bits.skip(32 + 5 + 5);  // the decoding tick, removal and presentation time lengths
                }
            }
            const bool initial_display_delay = bits.flag();
            const int operating_points = int(bits.bits(5)) + 1;
            for (int point = 0; point < operating_points; ++point) {
                bits.skip(12);  // operating_point_idc
                if (bits.bits(5) > 7)  // seq_level_idx
                    bits.skip(1);      // seq_tier
                if (decoder_model_info && bits.flag())
                    bits.skip(2 * buffer_delay_bits + 1);  // the buffer delays, low_delay_mode_flag
                if (initial_display_delay && bits.flag())
                    bits.skip(4);
            }
        }
        const int width_bits = int(bits.bits(4)) + 1;
        const int height_bits = int(bits.bits(4)) + 1;
        const std::int64_t width = std::int64_t(bits.bits(width_bits)) + 1;
        const std::int64_t height = std::int64_t(bits.bits(height_bits)) + 1;
        if (!bits.overrun())
            largest = larger(largest, {width, height});
    }
    return largest;
}
