#include "app/engine/language_scripts.h"

#include <QChar>

#include <algorithm>
#include <initializer_list>
#include <string_view>

namespace {

struct Written {
    std::initializer_list<std::string_view> codes;
    std::initializer_list<QChar::Script> scripts;
};

// The languages of the table that are not written in Latin letters, by the
// Unicode scripts of their letters; the engine's Mongolian is in Cyrillic.
// Japanese and Korean mix scripts within a word, and each is the language's
// own.
const Written non_latin[] = {
    {{"jpn"}, {QChar::Script_Han, QChar::Script_Hiragana, QChar::Script_Katakana}},
    {{"kor"}, {QChar::Script_Hangul, QChar::Script_Han}},
    {{"chi_sim", "chi_tra"}, {QChar::Script_Han}},
    {{"hin", "mar", "san", "nep"}, {QChar::Script_Devanagari}},
    {{"asm", "ben"}, {QChar::Script_Bengali}},
    {{"ara", "urd", "uig", "snd", "pus"}, {QChar::Script_Arabic}},
    {{"kan"}, {QChar::Script_Kannada}},
    {{"guj"}, {QChar::Script_Gujarati}},
    {{"sin"}, {QChar::Script_Sinhala}},
    {{"tam"}, {QChar::Script_Tamil}},
    {{"tel"}, {QChar::Script_Telugu}},
    {{"pan"}, {QChar::Script_Gurmukhi}},
    {{"mal"}, {QChar::Script_Malayalam}},
    {{"ori"}, {QChar::Script_Oriya}},
    {{"amh", "tir"}, {QChar::Script_Ethiopic}},
    {{"heb", "yid"}, {QChar::Script_Hebrew}},
    {{"iku"}, {QChar::Script_CanadianAboriginal}},
    {{"rus", "ukr", "bel", "bul", "kir", "tgk", "tat", "mon"}, {QChar::Script_Cyrillic}},
    {{"khm"}, {QChar::Script_Khmer}},
    {{"syr"}, {QChar::Script_Syriac}},
    {{"dzo"}, {QChar::Script_Tibetan}},
    {{"tha"}, {QChar::Script_Thai}},
    {{"chr"}, {QChar::Script_Cherokee}},
    {{"div"}, {QChar::Script_Thaana}},
    {{"grc"}, {QChar::Script_Greek}},
};

bool written_in(const std::string& code, QChar::Script script)
{
    for (const Written& written : non_latin)
        if (std::find(written.codes.begin(), written.codes.end(), code) != written.codes.end())
            return std::find(written.scripts.begin(), written.scripts.end(), script) != written.scripts.end();
    return script == QChar::Script_Latin;
}

}  // namespace

LetterKind letter_kind(const std::string& code, char32_t character)
{
    const QChar::Script script = QChar::script(character);
    if (!QChar::isLetter(character) || script == QChar::Script_Common || script == QChar::Script_Inherited)
        return LetterKind::none;
    return written_in(code, script) ? LetterKind::own : LetterKind::other;
}
