#include "app/image/heif_structure.h"

#include <algorithm>
#include <map>
#include <set>

namespace {

constexpr std::uint32_t fourcc(const char (&name)[5])
{
    return std::uint32_t(std::uint8_t(name[0])) << 24 | std::uint32_t(std::uint8_t(name[1])) << 16
           | std::uint32_t(std::uint8_t(name[2])) << 8 | std::uint8_t(name[3]);
}

// Big-endian numbers from a range of the file; reading past its end fails
// the reader and yields zeros.
class Reader {
public:
    Reader(const std::uint8_t* data, std::size_t begin, std::size_t end) : data_(data), at_(begin), end_(end) {}

    std::uint64_t number(std::size_t bytes)
    {
        if (bytes > end_ - at_) {
            failed_ = true;
            at_ = end_;
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < bytes; ++i)
            value = value << 8 | data_[at_ + i];
        at_ += bytes;
        return value;
    }
    // A field whose size libheif takes only as 4 or 8 bytes: anything else reads as 0.
    std::uint64_t sized(int bytes) { return bytes == 4 || bytes == 8 ? number(std::size_t(bytes)) : 0; }
    // A full box's version, its flags skipped.
    std::uint64_t version()
    {
        const std::uint64_t version = number(1);
        number(3);
        return version;
    }
    std::size_t at() const { return at_; }
    bool at_end() const { return at_ == end_; }
    bool failed() const { return failed_; }

private:
    const std::uint8_t* data_;
    std::size_t at_;
    std::size_t end_;
    bool failed_ = false;
};

struct Box {
    std::uint32_t type = 0;
    std::size_t start = 0;
    std::size_t payload = 0;  // where its content starts, after its header
    std::size_t end = 0;
};

// A box's size and type, where `header` stands; its size 0 means "to `end`".
// False when the header is cut short.
bool read_box_header(Reader& header, std::size_t end, std::uint32_t& type, std::uint64_t& size)
{
    const std::size_t start = header.at();
    size = header.number(4);
    type = std::uint32_t(header.number(4));
    if (size == 1)
        size = header.number(8);
    else if (size == 0)
        size = end - start;
    if (type == fourcc("uuid"))
        header.number(16);
    return !header.failed();
}

// The boxes one after the other in [begin, end); at the first that is cut
// short (or smaller than its header), `whole` is false and the list ends.
struct Boxes {
    std::vector<Box> boxes;
    bool whole = true;
};

Boxes boxes_in(const std::uint8_t* data, std::size_t begin, std::size_t end)
{
    Boxes found;
    for (std::size_t at = begin; at < end;) {
        Reader header(data, at, end);
        std::uint32_t type = 0;
        std::uint64_t size = 0;
        if (!read_box_header(header, end, type, size) || size < header.at() - at || size > end - at) {
            found.whole = false;
            break;
        }
        found.boxes.push_back({type, at, header.at(), at + std::size_t(size)});
        at += std::size_t(size);
    }
    return found;
}

const Box* first_of(const std::vector<Box>& boxes, std::uint32_t type)
{
    const auto box = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.type == type; });
    return box == boxes.end() ? nullptr : &*box;
}

struct Extent {
    std::uint64_t offset = 0;
    std::uint64_t length = 0;
};
struct Location {
    int construction = 0;  // 0: in the file, 1: in 'idat'
    std::uint64_t base = 0;
    std::vector<Extent> extents;
};

// What one 'meta' box says of its items.
struct Items {
    std::uint32_t primary = 0;
    std::map<std::uint32_t, std::uint32_t> types;
    std::map<std::uint32_t, Location> locations;                   // the first of each item
    std::map<std::uint32_t, std::vector<std::uint32_t>> derivations;  // its first 'dimg' reference
    std::uint64_t located = 0;
    const Box* idat = nullptr;
};

bool is_canvas(std::uint32_t type)
{
    return type == fourcc("grid") || type == fourcc("iovl");
}

bool is_derived(std::uint32_t type)
{
    return is_canvas(type) || type == fourcc("iden");
}

// The item types of 'infe' boxes of version 2 and 3 (earlier ones have none).
bool read_types(const std::uint8_t* data, const Box& iinf, Items& items)
{
    Reader entries(data, iinf.payload, iinf.end);
    const std::uint64_t count = entries.number(entries.version() == 0 ? 2 : 4);
    if (entries.failed())
        return false;
    if (count == 0)
        return true;  // libheif reads no entry then
    const Boxes infes = boxes_in(data, entries.at(), iinf.end);
    if (!infes.whole)
        return false;
    for (const Box& infe : infes.boxes) {
        if (infe.type != fourcc("infe"))
            continue;
        Reader item(data, infe.payload, infe.end);
        const std::uint64_t version = item.version();
        if (version < 2)
            continue;
        const auto id = std::uint32_t(item.number(version == 2 ? 2 : 4));
        item.number(2);  // item_protection_index
        const auto type = std::uint32_t(item.number(4));
        if (item.failed())
            return false;
        items.types.emplace(id, type);
    }
    return true;
}

// Where the items' data lies, as libheif 1.15 reads 'iloc' (an extent's index
// only in version 2).
bool read_locations(const std::uint8_t* data, const Box& iloc, Items& items)
{
    Reader reader(data, iloc.payload, iloc.end);
    const std::uint64_t version = reader.version();
    const std::uint64_t sizes = reader.number(2);
    const int offset_size = int(sizes >> 12 & 0xF);
    const int length_size = int(sizes >> 8 & 0xF);
    const int base_offset_size = int(sizes >> 4 & 0xF);
    const int index_size = version > 1 ? int(sizes & 0xF) : 0;
    items.located = reader.number(version < 2 ? 2 : 4);
    for (std::uint64_t i = 0; i < items.located && !reader.failed(); ++i) {
        const auto id = std::uint32_t(reader.number(version < 2 ? 2 : 4));
        Location location;
        if (version >= 1)
            location.construction = int(reader.number(2) & 0xF);
        reader.number(2);  // data_reference_index
        location.base = reader.sized(base_offset_size);
        const std::uint64_t extent_count = reader.number(2);
        for (std::uint64_t e = 0; e < extent_count && !reader.failed(); ++e) {
            if (index_size > 0)
                reader.sized(index_size);
            const std::uint64_t offset = reader.sized(offset_size);
            location.extents.push_back({offset, reader.sized(length_size)});
        }
        if (!reader.failed())
            items.locations.emplace(id, std::move(location));
    }
    return !reader.failed();
}

// The 'dimg' references of 'iref', read field after field as libheif reads
// them, whatever size each reference box declares.
bool read_derivations(const std::uint8_t* data, const Box& iref, Items& items)
{
    Reader reader(data, iref.payload, iref.end);
    const std::size_t id_size = reader.version() == 0 ? 2 : 4;
    while (!reader.at_end() && !reader.failed()) {
        std::uint32_t type = 0;
        std::uint64_t size = 0;
        if (!read_box_header(reader, iref.end, type, size))
            return false;
        const auto from = std::uint32_t(reader.number(id_size));
        const std::uint64_t count = reader.number(2);
        std::vector<std::uint32_t> to;
        for (std::uint64_t i = 0; i < count && !reader.at_end(); ++i)
            to.push_back(std::uint32_t(reader.number(id_size)));
        if (type == fourcc("dimg"))
            items.derivations.emplace(from, std::move(to));
    }
    return !reader.failed();
}

// The canvas that the data of the grid or overlay `id` declares.
std::optional<PageSize> canvas_of(const std::uint8_t* data, std::size_t size, const Items& items, std::uint32_t id,
                                  std::uint32_t type)
{
    const auto location = items.locations.find(id);
    if (location == items.locations.end())
        return std::nullopt;
    const Location& where = location->second;
    if (where.construction > 1 || (where.construction == 1 && !items.idat))
        return std::nullopt;
    // The first bytes of the item's data, the extents one after the other.
    // libheif refuses the item for an extent outside the file, and skips an
    // extent outside 'idat', which it measures by the size of the whole box,
    // header and all.
    const std::size_t begin = where.construction == 0 ? 0 : items.idat->payload;
    const std::size_t room =
        where.construction == 0 ? size : std::min(items.idat->end - items.idat->start, size - begin);
    constexpr std::size_t wanted = 18;
    std::vector<std::uint8_t> head;
    for (const Extent& extent : where.extents) {
        const std::uint64_t start = where.base + extent.offset;
        if (start < where.base || start > room || extent.length > room - start) {
            if (where.construction == 0)
                return std::nullopt;
            continue;
        }
        const std::size_t count = std::min<std::size_t>(std::size_t(extent.length), wanted - head.size());
        head.insert(head.end(), data + begin + std::size_t(start), data + begin + std::size_t(start) + count);
        if (head.size() == wanted)
            break;
    }
    Reader canvas(head.data(), 0, head.size());
    const std::uint64_t version = canvas.number(1);
    const std::uint64_t flags = canvas.number(1);
    if (type == fourcc("iovl")) {
        if (version != 0)
            return std::nullopt;
        canvas.number(8);  // the fill colour
    } else {
        canvas.number(2);  // rows and columns
    }
    const std::size_t field = flags & 1 ? 4 : 2;
    const auto width = std::int64_t(canvas.number(field));
    const auto height = std::int64_t(canvas.number(field));
    if (canvas.failed())
        return std::nullopt;
    return PageSize{width, height};
}

constexpr std::uint64_t countless = std::uint64_t(1) << 48;

// The coded pictures that decoding `id` decodes, as libheif 1.15 decodes it:
// every image a grid or an overlay derives from, the first for an identity
// transform. Nothing where derivations loop or nest too deep.
std::optional<std::uint64_t> pictures_of(const Items& items, std::uint32_t id, int depth,
                                         std::map<std::uint32_t, std::uint64_t>& counted,
                                         std::set<std::uint32_t>& followed)
{
    const auto type = items.types.find(id);
    if (type == items.types.end() || !is_derived(type->second))
        return 1;
    if (const auto known = counted.find(id); known != counted.end())
        return known->second;
    if (depth == deepest_heif_derivation || !followed.insert(id).second)
        return std::nullopt;
    const auto sources = items.derivations.find(id);
    std::uint64_t pictures = 0;
    if (sources != items.derivations.end()) {
        const std::size_t used = type->second == fourcc("iden") ? std::min<std::size_t>(1, sources->second.size())
                                                                 : sources->second.size();
        for (std::size_t source = 0; source < used; ++source) {
            const std::optional<std::uint64_t> more =
                pictures_of(items, sources->second[source], depth + 1, counted, followed);
            if (!more)
                return std::nullopt;
            pictures = std::min(countless, pictures + *more);
        }
    }
    followed.erase(id);
    counted.emplace(id, pictures);
    return pictures;
}

// What one 'meta' box adds to `structure`; false when a box it needs is cut short.
bool read_meta(const std::uint8_t* data, std::size_t size, const Box& meta, HeifStructure& structure)
{
    const Boxes children = boxes_in(data, meta.payload + 4, meta.end);  // after its version and flags
    if (!children.whole)
        return false;
    Items items;
    items.idat = first_of(children.boxes, fourcc("idat"));
    if (const Box* pitm = first_of(children.boxes, fourcc("pitm"))) {
        Reader reader(data, pitm->payload, pitm->end);
        items.primary = std::uint32_t(reader.number(reader.version() == 0 ? 2 : 4));
        if (reader.failed())
            return false;
    }
    const Box* iinf = first_of(children.boxes, fourcc("iinf"));
    const Box* iloc = first_of(children.boxes, fourcc("iloc"));
    const Box* iref = first_of(children.boxes, fourcc("iref"));
    if ((iinf && !read_types(data, *iinf, items)) || (iloc && !read_locations(data, *iloc, items))
        || (iref && !read_derivations(data, *iref, items)))
        return false;

    structure.located_items = std::max(structure.located_items, items.located);
    for (const auto& [id, type] : items.types)
        if (is_canvas(type))
            if (const std::optional<PageSize> canvas = canvas_of(data, size, items, id, type))
                structure.canvases.push_back(*canvas);
    std::map<std::uint32_t, std::uint64_t> counted;
    std::set<std::uint32_t> followed;
    const std::optional<std::uint64_t> pictures = pictures_of(items, items.primary, 0, counted, followed);
    if (!pictures || !structure.primary_pictures)
        structure.primary_pictures.reset();
    else
        structure.primary_pictures = std::max(*structure.primary_pictures, *pictures);
    return true;
}

}  // namespace

std::optional<HeifStructure> heif_structure(const std::uint8_t* data, std::size_t size)
{
    HeifStructure structure;
    structure.primary_pictures = 0;
    for (const Box& box : boxes_in(data, 0, size).boxes)
        if (box.type == fourcc("meta") && !read_meta(data, size, box, structure))
            return std::nullopt;
    return structure;
}
