// The version block every program and library carries in its ELF note
// ".note.zephlink.version" (name "Zephlink", type 1 program, 2 library),
// built at compile time in the Windows resource layout VS_VERSIONINFO: the
// fixed file information, one string table "040904E4" and the translation.
// BuildVersionBlock writes into a fixed buffer; texts are ASCII.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zlversion {

struct VersionFields {
    std::string_view name;         // InternalName and OriginalFileName
    std::string_view description;  // FileDescription
    std::string_view version;      // FileVersion and ProductVersion, "10.0.0.0"
    std::uint16_t major = 0, minor = 0, patch = 0, build = 0;
    std::uint32_t fileType = 1;    // 1 program, 2 library
    bool debug = false;
};

template <std::size_t N>
struct Writer {
    std::array<unsigned char, N> bytes{};
    std::size_t at = 0;
    constexpr void u16(std::uint16_t v)
    {
        bytes[at++] = static_cast<unsigned char>(v & 0xFF);
        bytes[at++] = static_cast<unsigned char>(v >> 8);
    }
    constexpr void u32(std::uint32_t v)
    {
        u16(static_cast<std::uint16_t>(v & 0xFFFF));
        u16(static_cast<std::uint16_t>(v >> 16));
    }
    constexpr void wide(std::string_view s)  // UTF-16 with its NUL
    {
        for (char c : s)
            u16(static_cast<unsigned char>(c));
        u16(0);
    }
    constexpr void align()
    {
        while (at % 4)
            bytes[at++] = 0;
    }
    constexpr void setLength(std::size_t start) // wLength of the node at start
    {
        const std::size_t len = at - start;
        bytes[start] = static_cast<unsigned char>(len & 0xFF);
        bytes[start + 1] = static_cast<unsigned char>(len >> 8);
    }
    // A node header: wLength (filled later), wValueLength, wType, key, padding.
    constexpr std::size_t begin(std::uint16_t valueLength, std::uint16_t type, std::string_view key)
    {
        align();
        const std::size_t start = at;
        u16(0);
        u16(valueLength);
        u16(type);
        wide(key);
        align();
        return start;
    }
    constexpr void text(std::string_view key, std::string_view value)
    {
        const std::size_t s = begin(static_cast<std::uint16_t>(value.size() + 1), 1, key);
        wide(value);
        setLength(s);
    }
};

template <std::size_t N = 1024>
constexpr Writer<N> BuildVersionBlock(const VersionFields& f)
{
    Writer<N> w;
    const std::size_t root = w.begin(52, 0, "VS_VERSION_INFO");
    w.u32(0xFEEF04BD);                                   // dwSignature
    w.u32(0x00010000);                                   // dwStrucVersion
    w.u32((std::uint32_t(f.major) << 16) | f.minor);     // dwFileVersionMS
    w.u32((std::uint32_t(f.patch) << 16) | f.build);     // dwFileVersionLS
    w.u32((std::uint32_t(f.major) << 16) | f.minor);     // dwProductVersionMS
    w.u32((std::uint32_t(f.patch) << 16) | f.build);     // dwProductVersionLS
    w.u32(0x3F);                                         // dwFileFlagsMask
    w.u32(f.debug ? 1 : 0);                              // dwFileFlags
    w.u32(0);                                            // dwFileOS
    w.u32(f.fileType);                                   // dwFileType
    w.u32(0);                                            // dwFileSubtype
    w.u32(0);                                            // dwFileDateMS
    w.u32(0);                                            // dwFileDateLS
    const std::size_t sfi = w.begin(0, 1, "StringFileInfo");
    const std::size_t table = w.begin(0, 1, "040904E4");
    w.text("CompanyName", "Tessarin");
    w.text("FileDescription", f.description);
    w.text("FileVersion", f.version);
    w.text("InternalName", f.name);
    w.text("OriginalFileName", f.name);
    w.text("ProductName", "Zephlink");
    w.text("ProductVersion", f.version);
    w.setLength(table);
    w.setLength(sfi);
    const std::size_t vfi = w.begin(0, 1, "VarFileInfo");
    const std::size_t var = w.begin(4, 0, "Translation");
    w.u16(0x0409);
    w.u16(0x04E4);
    w.setLength(var);
    w.setLength(vfi);
    w.setLength(root);
    return w;
}

// The note: namesz, descsz, type, "Zephlink" NUL padded to 4, the block.
template <std::size_t N = 1024>
constexpr std::array<unsigned char, N + 24> BuildVersionNote(const VersionFields& f)
{
    const Writer<N> block = BuildVersionBlock<N>(f);
    Writer<N + 24> w;
    w.u32(9);
    w.u32(static_cast<std::uint32_t>(block.at));
    w.u32(f.fileType);
    for (char c : std::string_view("Zephlink"))
        w.bytes[w.at++] = static_cast<unsigned char>(c);
    w.bytes[w.at++] = 0;
    w.align();
    for (std::size_t i = 0; i < block.at; ++i)
        w.bytes[w.at++] = block.bytes[i];
    return w.bytes;
}

// The note's used length (its buffer is padded with zeros).
template <std::size_t N = 1024>
constexpr std::size_t VersionNoteSize(const VersionFields& f)
{
    return 24 + ((BuildVersionBlock<N>(f).at + 3) / 4) * 4;
}

}  // namespace zlversion
