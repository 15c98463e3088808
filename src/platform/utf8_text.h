/// UTF-8 read from text that the tool did not write (a request's header, a note another run
/// left in a file): a sequence at a time, nothing taken to be well-formed, and such text made
/// fit to show.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

/// The length of the UTF-8 sequence at `text[at]` and its code point; 0 when it is not a
/// well-formed sequence (an overlong form, a surrogate, a value above U+10FFFF, a lone
/// continuation byte or one cut short).
std::size_t Utf8Sequence(std::string_view text, std::size_t at, char32_t& point);

/// Whether every byte of `text` is part of a well-formed UTF-8 sequence.
bool IsUtf8(std::string_view text);

/// Appends the UTF-8 form of `point` (at most U+10FFFF) to `text`.
void AppendUtf8(std::string& text, char32_t point);

/// `bytes` as one line of text to show, however they were made: each control character
/// (C0, DEL, C1, and the marks that reorder or hide text: the bidirectional controls and
/// the zero-width ones) and each byte that is no part of a well-formed sequence becomes '?';
/// after `limit` characters the rest is left off and "…" ends the text.
std::string ShownText(std::string_view bytes, std::size_t limit);

}  // namespace platform
