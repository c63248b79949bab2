/*
 * Turns one constant array of rows, each a label with its Tesseract codes, into the two tables
 * that the header declares: a list of labels and a hash from label to codes. Both are built from
 * the same array, so a label taken from the list is also a key of the hash. They are filled during
 * static initialisation and are const from then on. Static initialisers in another source file
 * cannot count on finding them filled, since the order between source files is not fixed.
 */
#include "languages/language_table.h"

#include <span>

namespace {

// Both members point at string literals, so a row owns nothing and the array is a compile-time
// constant, ready before the tables below are built from it. Every row but the English one adds
// eng to its own code, so that English text on the page can be recognised too. Codes may repeat
// between rows; labels must not.
struct LanguageRow {
    const char* label;         // UTF-8
    const char* ocr_language;  // Tesseract codes joined by '+'
};

// The single source of both tables.
constexpr LanguageRow language_rows[] = {
    {"00_日本語 / Japanese", "jpn+eng"},
    {"01_英語 / English", "eng"},
    {"02_ヒンディー語 / Hindi", "hin+eng"},
    {"03_韓国語 / Korea", "kor+eng"},
    {"04_中国語（simple） / Chinese (simple)", "chi_sim+eng"},
    {"05_中国語（traditional） / Chinese (traditional)", "chi_tra+eng"},
    {"06_アッサム語 / Assamese", "asm+eng"},
    {"07_ウルドゥー語 / Urdu", "urd+eng"},
    {"08_カンナダ語 / Kannada", "kan+eng"},
    {"09_グジャラート語 / Gujarati", "guj+eng"},
    {"010_シンハラ語 / Sinhala", "sin+eng"},
    {"011_タミル語 / Tamil", "tam+eng"},
    {"012_テルグ語 / Telugu", "tel+eng"},
    {"013_パンジャーブ語 / Punjabi", "pan+eng"},
    {"014_マラーティー語 / Marathi", "mar+eng"},
    {"015_マラヤーラム語 / Malayalam", "mal+eng"},
    {"016_アイルランド語 / Ireland", "gle+eng"},
    {"017_アゼルバイジャン語 / Azerbaijani", "aze+eng"},
    {"018_アムハラ語 / Amharic", "amh+eng"},
    {"019_アラビア語 / Arabic", "ara+eng"},
    {"020_イタリア語 / Italy", "ita+eng"},
    {"021_イディッシュ語 / Yiddish", "yid+eng"},
    {"022_イヌイット語；エスキモー語 / Inuit; Eskimo", "iku+eng"},
    {"023_インドネシア語 / Indonesia", "ind+eng"},
    {"024_ウイグル語 / Uyghur", "uig+eng"},
    {"025_ウクライナ語 / Ukraine", "ukr+eng"},
    {"026_エストニア語 / Estonian", "est+eng"},
    {"027_エスペラント語 / Esperanto", "epo+eng"},
    {"028_オック語 / Occitan", "oci+eng"},
    {"029_オリヤー語 / Odia", "ori+eng"},
    {"030_カタロニア語 / Catalan", "cat+eng"},
    {"031_ガリシア語 / Galician", "glg+eng"},
    {"032_カンボジア語；クメール語 / Cambodian; Khmer", "khm+eng"},
    {"033_キルギス語 / Kyrgyz", "kir+eng"},
    {"034_キルギス語 / Kyrgyz", "kir+eng"},
    {"035_ケチュア語 / Quechua", "que+eng"},
    {"036_コルシカ語 / Corsican", "cos+eng"},
    {"037_サンスクリット語 / Sanskrit", "san+eng"},
    {"038_シリア語 / Syriac", "syr+eng"},
    {"039_シンド語 / Sindhi", "snd+eng"},
    {"040_スウェーデン語 / Swedish", "swe+eng"},
    {"041_スペイン語；カスティーヤ語 / Spanish; Castile", "spa+eng"},
    {"042_スロベニア語 / Slovenian", "slv+eng"},
    {"043_スワヒリ語 / Swahili", "swa+eng"},
    {"044_スンダ語 / Sundanese", "sun+eng"},
    {"045_セブアノ語 / Cebuano", "ceb+eng"},
    {"046_ゾンカ語；ブータン語 / Dzongkha; Bhutanese", "dzo+eng"},
    {"047_タイ語 / Thai", "tha+eng"},
    {"048_タジク語 / Tajik", "tgk+eng"},
    {"049_タタール語 / Tatar", "tat+eng"},
    {"050_チェロキー語 / Cherokee", "chr+eng"},
    {"051_ティグリニア語 / Tigrinya", "tir+eng"},
    {"052_ディベヒ語；モルジブ語 / Dhivehi; Maldivian", "div+eng"},
    {"053_デンマーク語 / Danish", "dan+eng"},
    {"054_トルコ語 / Turkish language", "tur+eng"},
    {"055_トンガ語(トンガ諸島) / Tongan (Tongan Islands)", "ton+eng"},
    {"056_ネパール語 / Nepali", "nep+eng"},
    {"057_ノルウェー語 / Norwegian", "nor+eng"},
    {"058_ハイチ語；ハイチ・クレオール語 / Haitian; Haitian Creole", "hat+eng"},
    {"059_パシュトー語 / Pashto", "pus+eng"},
    {"060_ハンガリー語；マジャル語 / Hungarian; Magyar", "hun+eng"},
    {"061_フィリピノ語；ピリピノ語 / Filipino; Pilipino", "fil+eng"},
    {"062_フィンランド語 / Finnish", "fin+eng"},
    {"063_フェーロー語 / Faroese", "fao+eng"},
    {"064_フリジア語；西フリジア語 / Frisian; West Frisian", "fry+eng"},
    {"065_ブルガリア語 / Bulgarian", "bul+eng"},
    {"066_ブルトン語 / Breton", "bre+eng"},
    {"067_ベトナム語 / Vietnamese", "vie+eng"},
    {"068_ヘブライ語 / Hebrew", "heb+eng"},
    {"069_ベンガル語 / Bengali", "ben+eng"},
    {"070_ポーランド語 / Polish", "pol+eng"},
    {"071_ボスニア語 / Bosnian", "bos+eng"},
    {"072_ポルトガル語 / Portuguese", "por+eng"},
    {"073_マルタ語 / Maltese", "mlt+eng"},
    {"074_ヨルバ語 / Yoruba", "yor+eng"},
    {"075_ラトビア語 / Latvian", "lav+eng"},
    {"076_ルクセンブルク語 / Luxembourgish", "ltz+eng"},
    {"077_ロシア語 / Russian", "rus+eng"},
    {"078_中期フランス語 / Middle french", "frm+eng"},
    {"079_中期英語 / Middle English", "enm+eng"},
    {"080_古代ギリシア語 / Ancient Greek", "grc+eng"},
    {"081_満州語；モンゴル語 / Manchu; Mongolian", "mon+eng"},
    {"082_高地スコットランド・ゲール語 / Highlands Scottish Gaelic", "gla+eng"},
    {"083_白ロシア語；ベラルーシ語 / White Russian; Belarusian", "bel+eng"},
};

// Keeps the order of the rows. The span takes its size from the array, so adding a row needs no
// count changed elsewhere.
QStringList labels_of(std::span<const LanguageRow> rows)
{
    QStringList labels;
    labels.reserve(qsizetype(rows.size()));
    for (const LanguageRow& row : rows)
        labels.append(QString::fromUtf8(row.label));
    return labels;
}

// If a label occurred twice, the hash would keep the later row's codes while the list would still
// show both. The leading number keeps labels apart: 033 and 034 are otherwise the same text, yet
// make two keys, both giving "kir+eng".
QHash<QString, QString> lookup_of(std::span<const LanguageRow> rows)
{
    QHash<QString, QString> lookup;
    lookup.reserve(qsizetype(rows.size()));
    // The label must be decoded just as labels_of does it, or an entry picked from the list would
    // miss its key. The codes are plain ASCII, which Latin-1 decodes unchanged.
    for (const LanguageRow& row : rows)
        lookup.insert(QString::fromUtf8(row.label), QString::fromLatin1(row.ocr_language));
    return lookup;
}

}  // namespace

// The extern declarations in the header give these two const objects external linkage; without
// them they would be private to this source file.
const QStringList lang_list1 = labels_of(language_rows);
const QHash<QString, QString> lang_list2 = lookup_of(language_rows);
