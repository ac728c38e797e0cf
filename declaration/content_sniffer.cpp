/*
 * Matches the first bytes of a file against a fixed list of format signatures and returns the
 * media type of the first hit. Every check goes through has_at, which compares a literal at a
 * fixed offset and fails when the input is too short. Short or empty input therefore never reads
 * out of range and simply matches nothing. Predicates are plain functions paired with a type in
 * kSignatures, and sniff_content_type walks that table in order, so an earlier entry shadows any
 * later one that accepts the same bytes.
 */
#include "declaration/content_sniffer.h"

#include <array>
#include <cctype>

namespace declaration {
namespace {

using Bytes = std::span<const std::uint8_t>;

// The length is checked before any byte is read, so input shorter than offset plus signature
// length is a miss rather than an out-of-range read; with 3 bytes and "%PDF-" at offset 0 it
// returns false at once.
bool has_at(Bytes b, std::size_t offset, std::string_view sig) {
    if (b.size() < offset + sig.size()) return false;
    for (std::size_t i = 0; i < sig.size(); ++i)
        if (b[offset + i] != static_cast<std::uint8_t>(sig[i])) return false;
    return true;
}

// Literal signatures keep their embedded NUL bytes.
template <std::size_t N>
bool has_at(Bytes b, std::size_t offset, const char (&sig)[N]) {
    // Building the view from the array length keeps embedded NULs and drops only the terminator. A
    // view built from a plain char pointer would stop at the first NUL, so "\0asm" would become
    // empty and match any input.
    return has_at(b, offset, std::string_view(sig, N - 1));
}

// ISO base media files carry "ftyp" at offset 4 and the major brand right after it.
bool ftyp_brand(Bytes b, std::initializer_list<std::string_view> brands) {
    // Each brand is four bytes at offset 8, so "qt  " keeps its two trailing spaces, and a match
    // needs at least 12 bytes.
    if (!has_at(b, 4, "ftyp")) return false;
    for (std::string_view brand : brands)
        if (has_at(b, 8, brand)) return true;
    return false;
}

// The four bytes between the two tags are not checked.
bool riff(Bytes b, std::string_view form) {
    return has_at(b, 0, "RIFF") && has_at(b, 8, form);
}

bool zip(Bytes b) {
    return has_at(b, 0, "PK\x03\x04");
}
// Zip-based documents put an uncompressed "mimetype" member first.
bool zip_mimetype(Bytes b, std::string_view type) {
    // The type text is read at 38, right after the eight-byte name at 30. Only the type's own
    // length is compared, so whatever follows it does not matter.
    return zip(b) && has_at(b, 30, "mimetype") && has_at(b, 38, type);
}

bool is_elf(Bytes b) {
    return has_at(b, 0,
                  "\x7F"
                  "ELF");
}
bool is_pe(Bytes b) {
    // Besides the two-byte tag, at least 64 bytes are required.
    return has_at(b, 0, "MZ") && b.size() >= 64;
}
bool is_wasm(Bytes b) {
    return has_at(b, 0, "\0asm");
}
bool is_macho(Bytes b) {
    return has_at(b, 0, "\xCF\xFA\xED\xFE") || has_at(b, 0, "\xCE\xFA\xED\xFE") ||
           has_at(b, 0, "\xFE\xED\xFA\xCF") || has_at(b, 0, "\xFE\xED\xFA\xCE");
}
bool is_epub(Bytes b) {
    return zip_mimetype(b, "application/epub+zip");
}
bool is_mobi(Bytes b) {
    return has_at(b, 60, "BOOKMOBI");
}
bool is_png(Bytes b) {
    return has_at(b, 0, "\x89PNG");
}
bool is_jpeg(Bytes b) {
    return has_at(b, 0, "\xFF\xD8\xFF");
}
bool is_gif(Bytes b) {
    return has_at(b, 0, "GIF87a") || has_at(b, 0, "GIF89a");
}
bool is_webp(Bytes b) {
    return riff(b, "WEBP");
}
bool is_bmp(Bytes b) {
    // The size check comes before b[14] and b[15] are read, so they are never indexed past the
    // end.
    return has_at(b, 0, "BM") && b.size() >= 26 && b[14] >= 12 && b[15] == 0;
}
bool is_ico(Bytes b) {
    // The four-byte header alone is not enough: 22 bytes are required.
    return has_at(b, 0, "\0\0\1\0") && b.size() >= 22;
}
bool is_tiff(Bytes b) {
    return has_at(b, 0, "II*\0") || has_at(b, 0, "MM\0*");
}
bool is_avif(Bytes b) {
    return ftyp_brand(b, {"avif", "avis"});
}
bool is_heic(Bytes b) {
    return ftyp_brand(b, {"heic", "heix", "mif1"});
}
bool is_mp4(Bytes b) {
    return ftyp_brand(b, {"isom", "iso2", "mp41", "mp42", "avc1", "dash"});
}
bool is_mov(Bytes b) {
    return ftyp_brand(b, {"qt  "});
}
bool is_webm(Bytes b) {
    return has_at(b, 0, "\x1A\x45\xDF\xA3");
}
bool is_avi(Bytes b) {
    return riff(b, "AVI ");
}
bool is_mp3(Bytes b) {
    return has_at(b, 0, "ID3") || has_at(b, 0, "\xFF\xFB");
}
bool is_ogg(Bytes b) {
    return has_at(b, 0, "OggS");
}
bool is_flac(Bytes b) {
    return has_at(b, 0, "fLaC");
}
bool is_wav(Bytes b) {
    return riff(b, "WAVE");
}
bool is_midi(Bytes b) {
    return has_at(b, 0, "MThd");
}
bool is_m4a(Bytes b) {
    return ftyp_brand(b, {"M4A "});
}
bool is_woff(Bytes b) {
    return has_at(b, 0, "wOFF\0\1\0\0");
}
bool is_woff2(Bytes b) {
    return has_at(b, 0, "wOF2\0\1\0\0");
}
bool is_ttf(Bytes b) {
    return has_at(b, 0, "\0\1\0\0\0");
}
bool is_otf(Bytes b) {
    return has_at(b, 0, "OTTO\0");
}
bool is_ole(Bytes b) {
    return has_at(b, 0, "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
}
bool is_odt(Bytes b) {
    return zip_mimetype(b, "application/vnd.oasis.opendocument.text");
}
bool is_pdf(Bytes b) {
    return has_at(b, 0, "%PDF-");
}
bool is_rtf(Bytes b) {
    return has_at(b, 0, "{\\rtf");
}
bool is_zip(Bytes b) {
    return zip(b);
}
bool is_gzip(Bytes b) {
    return has_at(b, 0, "\x1F\x8B\x08");
}
bool is_bzip2(Bytes b) {
    return has_at(b, 0, "BZh");
}
bool is_xz(Bytes b) {
    return has_at(b, 0,
                  "\xFD"
                  "7zXZ\0");
}
bool is_7z(Bytes b) {
    return has_at(b, 0, "7z\xBC\xAF\x27\x1C");
}
bool is_rar(Bytes b) {
    return has_at(b, 0, "Rar!\x1A\x07");
}
bool is_zstd(Bytes b) {
    return has_at(b, 0, "\x28\xB5\x2F\xFD");
}
bool is_tar(Bytes b) {
    // The tag sits at 257, so this check needs at least 262 bytes.
    return has_at(b, 257, "ustar");
}

// Leading white space as HTML sniffing skips it.
std::size_t skip_space(Bytes b) {
    // Returns b.size() for input that is all white space, so later checks see no bytes left.
    std::size_t i = 0;
    while (i < b.size() &&
           (b[i] == ' ' || b[i] == '\t' || b[i] == '\n' || b[i] == '\f' || b[i] == '\r'))
        ++i;
    return i;
}

bool is_html(Bytes b) {
    // Tags are upper case because each input byte is upper-cased before the comparison.
    static constexpr std::array<std::string_view, 17> kTags = {"<!DOCTYPE HTML",
                                                               "<HTML",
                                                               "<HEAD",
                                                               "<SCRIPT",
                                                               "<IFRAME",
                                                               "<H1",
                                                               "<DIV",
                                                               "<FONT",
                                                               "<TABLE",
                                                               "<A",
                                                               "<STYLE",
                                                               "<TITLE",
                                                               "<B",
                                                               "<BODY",
                                                               "<BR",
                                                               "<P",
                                                               "<!--"};
    const std::size_t start = skip_space(b);
    for (std::string_view tag : kTags) {
        const std::size_t end = start + tag.size();
        // This also keeps b[end] in range.
        if (b.size() <= end) continue;  // the tag must be followed by one more character
        bool same = true;
        for (std::size_t i = 0; i < tag.size() && same; ++i)
            same = std::toupper(b[start + i]) == static_cast<unsigned char>(tag[i]);
        // Each tag must be followed by '>' or a space. So "<br>" fails the "<B" entry (the next
        // byte is 'R') and then matches "<BR", while "<abbr>" matches none.
        if (same && (b[end] == '>' || b[end] == ' ')) return true;
    }
    return false;
}
bool is_xml(Bytes b) {
    // XML may follow leading white space, like HTML; a shell script must start at offset 0.
    return has_at(b, skip_space(b), "<?xml");
}
bool is_shell(Bytes b) {
    return has_at(b, 0, "#!");
}

struct Signature {
    bool (*matches)(Bytes);
    std::string_view type;
};

// Order decides ties: epub and odt come before the generic zip entry, which would also accept
// them, and the weak text formats come last. woff and woff2 share one type, as do ttf and otf.
constexpr Signature kSignatures[] = {
    // executables
    {is_elf, "application/x-executable"},
    {is_pe, "application/vnd.microsoft.portable-executable"},
    {is_wasm, "application/wasm"},
    {is_macho, "application/x-mach-binary"},
    // electronic books
    {is_epub, "application/epub+zip"},
    {is_mobi, "application/x-mobipocket-ebook"},
    // images
    {is_png, "image/png"},
    {is_jpeg, "image/jpeg"},
    {is_gif, "image/gif"},
    {is_webp, "image/webp"},
    {is_bmp, "image/bmp"},
    {is_ico, "image/vnd.microsoft.icon"},
    {is_tiff, "image/tiff"},
    {is_avif, "image/avif"},
    {is_heic, "image/heif"},
    // video
    {is_mp4, "video/mp4"},
    {is_mov, "video/quicktime"},
    {is_webm, "video/webm"},
    {is_avi, "video/x-msvideo"},
    // audio
    {is_mp3, "audio/mpeg"},
    {is_ogg, "audio/ogg"},
    {is_flac, "audio/x-flac"},
    {is_wav, "audio/x-wav"},
    {is_midi, "audio/midi"},
    {is_m4a, "audio/m4a"},
    // fonts
    {is_woff, "application/font-woff"},
    {is_woff2, "application/font-woff"},
    {is_ttf, "application/font-sfnt"},
    {is_otf, "application/font-sfnt"},
    // office documents
    {is_ole, "application/x-ole-storage"},
    {is_odt, "application/vnd.oasis.opendocument.text"},
    {is_pdf, "application/pdf"},
    {is_rtf, "application/rtf"},
    // archives
    {is_zip, "application/zip"},
    {is_gzip, "application/gzip"},
    {is_bzip2, "application/x-bzip2"},
    {is_xz, "application/x-xz"},
    {is_7z, "application/x-7z-compressed"},
    {is_rar, "application/vnd.rar"},
    {is_zstd, "application/zstd"},
    {is_tar, "application/x-tar"},
    // text formats last: their signatures are the weakest
    {is_html, "text/html"},
    {is_xml, "text/xml"},
    {is_shell, "text/x-shellscript"},
};

}  // namespace

// Walks the table once and returns the first matching type; no match, including empty input, gives
// nothing.
std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes) {
    for (const Signature& s : kSignatures)
        if (s.matches(bytes)) return s.type;
    return std::nullopt;
}

}  // namespace declaration
