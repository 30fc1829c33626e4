#pragma once
// The picture types the program lists, scans folders for and offers in its
// file dialogs: the extensions the system's installed decoders claim, plus
// TGA and PCX (our own decoders) and JPEG (our own decoder reads it first).
// Start-up fills the set once from the system, before anything reads it;
// until then it holds what every Windows decodes. No Win32.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// What every Windows has a decoder for; the set before start-up fills it.
const std::vector<std::string>& DefaultDecoderExtensions();
// Replaces the set with ours plus what the decoders claim (".bmp", "BMP",
// with or without the dot, any case). Anything that is not a plain
// extension of letters, digits, "-" and "_" is dropped: the set ends up in
// file-dialog filters and folder-search patterns.
void SetDecoderExtensions(const std::vector<std::string>& claimed);
// Lower case, each with its dot, no duplicates: the nine classic types in
// their classic order first, then the others in the order they were given.
const std::vector<std::string>& ImageExtensions();
// The set as one text (".tga.bmp.pcx..."), which IsImageFile searches.
const std::string& ImageExtensionText();
// A codec's own list (".jpg,.jpeg;.jfif") split into its extensions.
std::vector<std::string> SplitExtensionList(std::string_view list);
// The add-pictures dialog's filter as (label, patterns) pairs: all files,
// all supported types (pictures and web pages), the classic types, the
// other pictures the system decodes, web pages.
std::vector<std::pair<std::string, std::string>> ImageOpenFilter();
