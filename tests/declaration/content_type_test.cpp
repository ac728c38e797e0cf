/*
 * Tests the byte-signature sniffer alone, then content_type_for, which takes the sniffed type
 * unless the path ends in ".svg". Otherwise it maps the text after the path's last "." through a
 * fixed, case-sensitive list, and falls back to text/html when neither the bytes nor the list give
 * a type.
 */
#include "declaration/content_type.h"

#include <gtest/gtest.h>

#include <string>

#include "declaration/content_sniffer.h"

namespace declaration {
namespace {

// A view over the string's bytes without copying; the string must outlive the span.
std::span<const std::uint8_t> bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Signatures match by prefix and need only their distinguishing bytes: "\x89PNG" is enough,
// "\x89PN" is not. Both font signatures need the 00 01 00 00 that follows them. HTML detection
// skips leading space, tab, CR, LF and form feed, and matches known tags without regard to case.
TEST(ContentSniffer, RecognisesSignatures) {
    using namespace std::string_literals;
    const struct {
        std::string data;
        std::optional<std::string_view> type;
    } cases[] = {
        {"\x89PNG\r\n\x1a\n"s, "image/png"},
        {"\x89PNG"s, "image/png"},
        {"\x89PN"s, std::nullopt},
        {"wOF2\0\1\0\0rest"s, "application/font-woff"},
        {"wOFF\0\1\0\0rest"s, "application/font-woff"},
        {"wOF2OTTO"s, std::nullopt},
        {"<!doctype html>\n<html>"s, "text/html"},
        {" \t\r\n\f<HTML lang=fr>"s, "text/html"},
        {"<p>hello"s, "text/html"},
        {"<a href=x>"s, "text/html"},
        {"<b>"s, "text/html"},
        {"<br>"s, "text/html"},
        {"<!-- note -->"s, "text/html"},
        {"<body>"s, "text/html"},
        {"<bx>"s, std::nullopt},      // a known tag must be followed by ">" or a space
        {"<html"s, std::nullopt},     // ... and something must follow it
        {"<html\n>"s, std::nullopt},  // a line feed is not a space here
        {"\v<html>"s, std::nullopt},  // vertical tab is not skipped
        {"<?xml version=\"1.0\"?>"s, "text/xml"},
        {"#!/bin/sh\necho"s, "text/x-shellscript"},
        {"\x7f"
         "ELF\2\1\1"s,
         "application/x-executable"},
        {"%PDF-1.7"s, "application/pdf"},
        {"PK\3\4\x14\0"s, "application/zip"},
        {"\x1f\x8b\x08\0"s, "application/gzip"},
        {"GIF89a"s, "image/gif"},
        {"\xff\xd8\xff\xe0"s, "image/jpeg"},
        {"OggS\0"s, "audio/ogg"},
        {"II*\0"s, "image/tiff"},
        {"const x = 1;\n"s, std::nullopt},
        {"body { margin: 0 }"s, std::nullopt},
        {""s, std::nullopt},
    };
    // The input is streamed into the failure message so a failing row names its bytes.
    for (const auto& c : cases) EXPECT_EQ(sniff_content_type(bytes(c.data)), c.type) << c.data;
}

// The sniffed type beats the extension ("app.js" holding HTML is text/html), and ".svg" beats the
// sniffed type. An unlisted extension such as "png" or "woff2", or "JS" in upper case, falls to
// text/html. In "v1.2/readme" the text after the last "." is "2/readme", which is not in the list.
TEST(ContentType, SniffsUnlessSvgThenFallsBackToTheLastSegment) {
    const std::string png = "\x89PNG\r\n";
    const std::string html = "<!DOCTYPE html>";
    const std::string text = "plain words";
    const struct {
        std::string path, data;
        std::string_view type;
    } cases[] = {
        {"icon512.png", png, "image/png"},
        {"icon.svg", png, "image/svg+xml"},
        {"page.svg", html, "image/svg+xml"},
        {"index.html", html, "text/html"},
        {"app.js", html, "text/html"},
        {"icon512.png", text, "text/html"},
        {"a.bin", text, "application/octet-stream"},
        {"a.css", text, "text/css"},
        {"a.less", text, "text/css"},
        {"a.sass", text, "text/css"},
        {"a.styl", text, "text/css"},
        {"a.csv", text, "text/csv"},
        {"a.html", text, "text/html"},
        {"a.ico", text, "image/vnd.microsoft.icon"},
        {"a.js", text, "text/javascript"},
        {"a.mjs", text, "text/javascript"},
        {"a.json", text, "application/json"},
        {"a.jsonld", text, "application/ld+json"},
        {"a.mp4", text, "video/mp4"},
        {"a.rtf", text, "application/rtf"},
        {"a.txt", text, "text/plain"},
        {"a.JS", text, "text/html"},
        {"a.woff2", text, "text/html"},
        {"Calendar", text, "text/html"},
        {"css", text, "text/css"},  // no "." at all: the whole path is the segment
        {"v1.2/readme", text, "text/html"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(content_type_for(c.path, bytes(c.data)), c.type) << c.path;
}

}  // namespace
}  // namespace declaration
