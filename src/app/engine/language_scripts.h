#pragma once

#include <string>

// What a character of a reading is to the row's language: a letter of the
// script that the engine language `code` ("rus", "chi_sim") is written in, a
// letter of another script, or no letter (digits, punctuation, marks, and the
// letters that all scripts share, as the Japanese long-vowel mark).
enum class LetterKind { none, own, other };

LetterKind letter_kind(const std::string& code, char32_t character);
