/*
 * Describes the conversion settings as one table of rows, each tying a key, a flag and French help
 * text to ConversionSettings, and turns the settings to and from text. Reading goes from
 * SettingWithKey or SettingsSchema to ReadSetting, which picks a parser by the row's kind and
 * stores the value through the row's member or function pointers; SettingText takes the same
 * pointers back to text. Choice settings go through a place, an index into the row's list of
 * names, so the names function and the two place functions of a row must agree on one order. The
 * functions keep no state of their own: values live in the ConversionSettings passed in, and
 * problems come back as a message, empty on success. In a row, the designated initialisers have to
 * follow the order in which SettingRow declares its members.
 */
#include "convert/SettingsSchema.h"

#include "convert/Colours.h"
#include "convert/OutputNames.h"
#include "platform/Errors.h"

#include <algorithm>
#include <charconv>
#include <type_traits>

namespace vantile {

namespace {

using S = ConversionSettings;

// The field is a template argument, so each instance is a plain function with one signature that a
// row can point to, whatever integer type the field has. ReadSetting and SettingText then handle
// numbers as int64_t alone.
template <auto Field> int64_t NumberOf(const S& s) {
    return s.*Field;
}

template <auto Field> void SetNumberOf(S& s, int64_t value) {
    // decltype of s.*Field is a reference type, hence the remove_reference_t before it can name
    // the target of the cast. The cast narrows without a check, so the value must already be
    // within the row's minimum and maximum, as ReadSetting makes sure before it calls setNumber.
    s.*Field = static_cast<std::remove_reference_t<decltype(s.*Field)>>(value);
}

// Name number i belongs to row number i of OutputFormatTable, the same index FormatPlace returns
// and SetFormatPlace takes. Skipping or sorting rows here would store the wrong format. The views
// copy no characters, so they rely on the names in the table staying alive.
std::vector<std::string_view> FormatNames() {
    std::vector<std::string_view> names;
    for (const OutputFormatRow& row : OutputFormatTable())
        names.emplace_back(row.name);
    return names;
}

size_t FormatPlace(const S& s) {
    // Held in a variable so that the iterator found and begin() come from the same object. A
    // format that is not in the table gives the table's size as its place, one past the last name,
    // which SettingText meets with an exception from at().
    const auto table = OutputFormatTable();
    return static_cast<size_t>(std::ranges::find(table, s.OutputFormat, &OutputFormatRow::format) -
                               table.begin());
}

// The place is not checked: it has to be an index into FormatNames, which is what ReadSetting
// passes after finding the text there.
void SetFormatPlace(S& s, size_t place) {
    s.OutputFormat = OutputFormatTable()[place].format;
}

// The sizes by their command-line names, the custom size as "custom".
std::vector<std::string_view> SizeNames() {
    std::vector<std::string_view> names;
    // Every row adds one name, even the one without any, since leaving it out would shift the
    // places after it. A string_view must not be built from a null pointer, so that row gets
    // "custom", the same word the --custom row gives as its alsoValue.
    for (const SizeChoiceRow& row : SizeChoiceTable())
        names.emplace_back(row.name != nullptr ? row.name : "custom");
    return names;
}

// SettingText asks PercentText first, so with SizeChoice::Percent it returns a text such as "50%"
// and does not come here.
size_t SizePlace(const S& s) {
    const auto table = SizeChoiceTable();
    return static_cast<size_t>(std::ranges::find(table, s.SizeChoice, &SizeChoiceRow::choice) -
                               table.begin());
}

// Changes the choice alone. SizePercent and the custom sides keep their values, so after "50%" and
// then "none" the settings still hold 50, which PercentText no longer shows.
void SetSizePlace(S& s, size_t place) {
    s.SizeChoice = SizeChoiceTable()[place].choice;
}

// A size in percent: "50%", from 1 to 1000.
bool ReadPercent(S& s, std::string_view text) {
    // At least one character must stand before the sign, so "%" alone is refused, and so is "50"
    // without it.
    if (text.size() < 2 || text.back() != '%')
        return false;
    // For "50%" the two first characters are read, giving 50. ReadWholeNumber refuses spaces,
    // decimals and values out of range, so "50 %", "12.5%" and "1001%" all end in false.
    const auto value =
        ReadWholeNumber(text.substr(0, text.size() - 1), kPercentMinimum, kPercentMaximum);
    if (!value)
        return false;
    // The choice and its number are written together, and only once the text is accepted. A
    // refused text leaves the settings alone, which ReadSetting counts on when it goes on to
    // report the unknown name.
    s.SizeChoice = SizeChoice::Percent;
    s.SizePercent = static_cast<int>(*value);
    return true;
}

// An empty text means that the size is not a percentage, and sends SettingText on to the ordinary
// size names.
std::string PercentText(const S& s) {
    return s.SizeChoice == SizeChoice::Percent ? std::to_string(s.SizePercent) + "%" : "";
}

// The resize filters by their names, in the order of ResizeFilter.
constexpr ResizeFilter kFilters[] = {ResizeFilter::Lanczos3, ResizeFilter::Linear,
                                     ResizeFilter::Classic};

// Built from kFilters so that names and places share one order: a filter added to that array is
// readable and writable without another list to change. The views do not own their characters, so
// the text FilterName returns has to outlive them.
std::vector<std::string_view> FilterNames() {
    std::vector<std::string_view> names;
    for (const ResizeFilter filter : kFilters)
        names.emplace_back(FilterName(filter));
    return names;
}

// A filter missing from kFilters gives the array's length, a place with no name, and SettingText
// then throws from at().
size_t FilterPlace(const S& s) {
    return static_cast<size_t>(std::ranges::find(kFilters, s.Filter) - std::begin(kFilters));
}

void SetFilterPlace(S& s, size_t place) {
    s.Filter = kFilters[place];
}

// The places where a crop keeps the picture and a watermark goes, in the
// order of Gravity.
std::vector<std::string_view> GravityNames() {
    // The place is the enumerator's value itself, with no table between: "southeast" stands at
    // index 7 and becomes the Gravity of value 7. Moving a name here, or an enumerator there,
    // changes what a text means without any error from the compiler.
    return {"centre",    "north",     "south",     "east",     "west",
            "northeast", "northwest", "southeast", "southwest"};
}

// One pair of functions serves both the crop gravity and the watermark position, told apart by the
// field given as template argument.
template <auto Field> size_t GravityPlace(const S& s) {
    return static_cast<size_t>(s.*Field);
}

// The cast accepts any number, so the place must be an index into GravityNames, from 0 to 8.
template <auto Field> void SetGravityPlace(S& s, size_t place) {
    s.*Field = static_cast<Gravity>(place);
}

// "center", as most tools spell it, is the centre too.
template <auto Field> bool ReadCenter(S& s, std::string_view text) {
    // ReadSetting calls this only when the text is none of GravityNames. The spelling is not kept:
    // SettingText writes the setting back as "centre".
    if (text != "center")
        return false;
    s.*Field = Gravity::Centre;
    return true;
}

// Each name is its index times 90, which is what the two functions below compute instead of
// searching.
std::vector<std::string_view> RotationNames() {
    return {"0", "90", "180", "270"};
}

size_t RotationPlace(const S& s) {
    // 270 / 90 gives place 3, the name "270". Rotate has to be 0, 90, 180 or 270: the division
    // would turn 45 into place 0, and 360 into place 4, which has no name.
    return static_cast<size_t>(s.Rotate / 90);
}

void SetRotationPlace(S& s, size_t place) {
    s.Rotate = static_cast<int>(place) * 90;
}

// Listed by the values of FlipChoice, as both functions below cast between the place and the
// enumerator directly. A new enumerator needs its name at the matching index.
std::vector<std::string_view> FlipNames() {
    return {"none", "horizontal", "vertical"};
}

size_t FlipPlace(const S& s) {
    return static_cast<size_t>(s.Flip);
}

void SetFlipPlace(S& s, size_t place) {
    s.Flip = static_cast<FlipChoice>(place);
}

// The settings an option gives beside its own.
constexpr const char* kSizeKey[] = {"size"};
// Keys of rows in kRows, so a key renamed there has to be renamed here. A further format with a
// quality row of its own belongs in this list too if --quality is to cover it.
constexpr const char* kOwnQualityKeys[] = {"webp-quality", "avif-quality", "heic-quality",
                                           "jxl-quality"};

// The efforts by their names: each encoder's own default, then 0 to 9.
std::vector<std::string_view> EffortNames() {
    return {"auto", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9"};
}

size_t EffortPlace(const S& s) {
    // Effort is -1 for "auto", so the place is one more than the number: -1 gives 0, "auto"; 0
    // gives 1, "0"; 9 gives 10, "9". SetEffortPlace takes the one away again.
    return static_cast<size_t>(s.Effort + 1);
}

void SetEffortPlace(S& s, size_t place) {
    s.Effort = static_cast<int>(place) - 1;
}

// The JPEG chroma samplings by their names.
constexpr int kSubsamplings[] = {420, 422, 444};

// Must list the values of kSubsamplings in the same order, since the two functions below use the
// place as an index into that array: place 1 is "422" here and 422 there.
std::vector<std::string_view> SubsamplingNames() {
    return {"420", "422", "444"};
}

size_t SubsamplingPlace(const S& s) {
    // The field holds the sampling as the number 420, 422 or 444, not as an index, hence the
    // search. Another number gives place 3, for which there is no name.
    return static_cast<size_t>(std::ranges::find(kSubsamplings, s.JpegSubsampling) -
                               std::begin(kSubsamplings));
}

void SetSubsamplingPlace(S& s, size_t place) {
    s.JpegSubsampling = kSubsamplings[place];
}

// The order is the one of the preset files written so far, which stay the
// same byte for byte.
const SettingRow kRows[] = {
    {.key = "format",
     .flag = "format",
     .kind = SettingKind::Choice,
     .choices = &FormatNames,
     .choice = &FormatPlace,
     .setChoice = &SetFormatPlace,
     .unknown = "format inconnu",
     .valueName = "FORMAT",
     .help = "bmp, jpg, gif, tga, tga-rle, tif, pcx, png, webp,\n"
             "avif, heic ou jxl (défaut : bmp) ; une source\n"
             "transparente garde sa transparence en PNG, WebP,\n"
             "AVIF, HEIC et JPEG XL, ses pixels entièrement\n"
             "transparents en GIF, et est\n"
             "posée sur le fond (--background) dans les autres\n"
             "formats"},
    {.key = "size",
     .flag = "size",
     .kind = SettingKind::Choice,
     .choices = &SizeNames,
     .choice = &SizePlace,
     .setChoice = &SetSizePlace,
     .unknown = "taille inconnue",
     .readOther = &ReadPercent,
     .otherText = &PercentText,
     .valueName = "TAILLE",
     .help = "none, 120x90, 160x100, 320x200, 640x480, 800x600,\n"
             "1024x768 ou N% (de 1 à 1000 %, suffixe _Npc)\n"
             "(défaut : none) ; proportions conservées,\n"
             "une image en largeur prend la largeur de la taille\n"
             "et une image en hauteur (ou carrée) sa hauteur :\n"
             "800x600 fait d'un panorama 3500 x 1500 une image de\n"
             "800 x 343 ; custom reprend la taille personnalisée"},
    {.key = "custom",
     .flag = "custom",
     .kind = SettingKind::Box,
     .minimum = kCustomSideMinimum,
     .maximum = kCustomSideMaximum,
     .width = &S::CustomWidth,
     .height = &S::CustomHeight,
     .valueName = "LxH",
     .help = "autre taille, de 10 à 16384 pour chaque côté ;\n"
             "proportions conservées, si L dépasse H la hauteur de\n"
             "l'image devient H, sinon sa largeur devient L :\n"
             "800x600 fait d'un panorama 3500 x 1500 une image de\n"
             "1400 x 600 et 1600x1600 d'un portrait 3000 x 4000\n"
             "une image de 1600 x 2133 (--fit : tenir dans LxH)",
     // The custom size given takes the place of --size, whatever the order.
     .alsoKeys = kSizeKey,
     .alsoValue = "custom",
     .alsoWins = true},
    {.key = "long-edge",
     .flag = "long-edge",
     .kind = SettingKind::Number,
     .number = &NumberOf<&S::LongEdge>,
     .setNumber = &SetNumberOf<&S::LongEdge>,
     .minimum = 1,
     .maximum = kCustomSideMaximum,
     .omittedWhenDefault = true,
     .valueName = "N",
     .help = "le plus long côté de l'image devient N pixels,\n"
             "l'autre suit (suffixe _LN)",
     .alsoKeys = kSizeKey,
     .alsoValue = "long-edge",
     .alsoWins = true},
    {.key = "short-edge",
     .flag = "short-edge",
     .kind = SettingKind::Number,
     .number = &NumberOf<&S::ShortEdge>,
     .setNumber = &SetNumberOf<&S::ShortEdge>,
     .minimum = 1,
     .maximum = kCustomSideMaximum,
     .omittedWhenDefault = true,
     .valueName = "N",
     .help = "le plus court côté de l'image devient N pixels,\n"
             "l'autre suit (suffixe _SN)",
     .alsoKeys = kSizeKey,
     .alsoValue = "short-edge",
     .alsoWins = true},
    {.key = "quality",
     .flag = "quality",
     .kind = SettingKind::Number,
     .number = &NumberOf<&S::JpegQuality>,
     .setNumber = &SetNumberOf<&S::JpegQuality>,
     .minimum = 1,
     .maximum = 100,
     .valueName = "N",
     .help = "qualité JPEG, WebP, AVIF, HEIC et JPEG XL, de 1\n"
             "à 100 (défaut : 100 en JPEG, 90 en WebP et JPEG XL,\n"
             "60 en AVIF et HEIC)",
     // One quality for every lossy format, unless its own option says otherwise.
     .alsoKeys = kOwnQualityKeys},
    {.key = "webp-quality",
     .flag = "webp-quality",
     .kind = SettingKind::Number,
     .number = &NumberOf<&S::WebpQuality>,
     .setNumber = &SetNumberOf<&S::WebpQuality>,
     .minimum = 1,
     .maximum = 100,
     .valueName = "N",
     .help = "qualité WebP seule, de 1 à 100, qui l'emporte sur\n"
             "--quality (défaut : 90)"},
    {.key = "progressive",
     .flag = "progressive",
     .kind = SettingKind::Switch,
     .toggle = &S::JpegProgressive,
     .omittedWhenDefault = true,
     .help = "JPEG progressif (l'image s'affiche d'abord floue\n"
             "puis se précise)"},
    {.key = "optimize",
     .flag = "optimize",
     .kind = SettingKind::Switch,
     .toggle = &S::JpegOptimize,
     .omittedWhenDefault = true,
     .help = "JPEG aux tables de Huffman optimisées (un peu plus\n"
             "petit, mêmes pixels)"},
    {.key = "subsampling",
     .flag = "subsampling",
     .kind = SettingKind::Choice,
     .choices = &SubsamplingNames,
     .choice = &SubsamplingPlace,
     .setChoice = &SetSubsamplingPlace,
     .unknown = "sous-échantillonnage inconnu (420, 422 ou 444)",
     .omittedWhenDefault = true,
     .valueName = "MODE",
     .help = "résolution des couleurs en JPEG : 420 (moitié en\n"
             "largeur et en hauteur), 422 (moitié en largeur) ou\n"
             "444 (entière) (défaut : 420)"},
    {.key = "avif-quality",
     .flag = "avif-quality",
     .kind = SettingKind::Number,
     .number = &NumberOf<&S::AvifQuality>,
     .setNumber = &SetNumberOf<&S::AvifQuality>,
     .minimum = 1,
     .maximum = 100,
     .omittedWhenDefault = true,
     .valueName = "N",
     .help = "qualité AVIF seule, de 1 à 100, qui l'emporte sur\n"
             "--quality (défaut : 60)"},
    {.key = "heic-quality",
     .flag = "heic-quality",
     .kind = SettingKind::Number,
     .number = &NumberOf<&S::HeicQuality>,
     .setNumber = &SetNumberOf<&S::HeicQuality>,
     .minimum = 1,
     .maximum = 100,
     .omittedWhenDefault = true,
     .valueName = "N",
     .help = "qualité HEIC seule, de 1 à 100, qui l'emporte sur\n"
             "--quality (défaut : 60)"},
    {.key = "jxl-quality",
     .flag = "jxl-quality",
     .kind = SettingKind::Number,
     .number = &NumberOf<&S::JxlQuality>,
     .setNumber = &SetNumberOf<&S::JxlQuality>,
     .minimum = 1,
     .maximum = 100,
     .omittedWhenDefault = true,
     .valueName = "N",
     .help = "qualité JPEG XL seule, de 1 à 100 (100 : sans\n"
             "perte), qui l'emporte sur --quality (défaut : 90)"},
    {.key = "effort",
     .flag = "effort",
     .kind = SettingKind::Choice,
     .choices = &EffortNames,
     .choice = &EffortPlace,
     .setChoice = &SetEffortPlace,
     .unknown = "effort inconnu (auto ou de 0 à 9)",
     .omittedWhenDefault = true,
     .valueName = "N",
     .help = "effort de compression AVIF, HEIC et JPEG XL, de 0\n"
             "(le plus rapide) à 9 (le plus lent, le plus petit) :\n"
             "en AVIF la vitesse 9 - N de libaom, en HEIC le\n"
             "préréglage N de x265 (0 ultrafast, 1 superfast,\n"
             "2 veryfast, 3 faster, 4 fast, 5 medium, 6 slow,\n"
             "7 slower, 8 veryslow, 9 placebo), en JPEG XL\n"
             "l'effort N de libjxl (0 compte pour 1) (défaut :\n"
             "auto, celui de chaque codeur : 3 en AVIF, 6 en\n"
             "HEIC, 7 en JPEG XL)"},
    {.key = "png-level",
     .flag = "png-level",
     .kind = SettingKind::Number,
     .number = &NumberOf<&S::PngLevel>,
     .setNumber = &SetNumberOf<&S::PngLevel>,
     .minimum = 0,
     .maximum = 9,
     .valueName = "N",
     .help = "compression PNG, de 0 (aucune) à 9 (maximale)\n"
             "(défaut : 6)"},
    {.key = "dpi",
     .flag = "dpi",
     .kind = SettingKind::Number,
     .number = &NumberOf<&S::Dpi>,
     .setNumber = &SetNumberOf<&S::Dpi>,
     .minimum = 0,
     .maximum = 65535,
     .omittedWhenDefault = true,
     .valueName = "N",
     .help = "résolution écrite en points par pouce dans les\n"
             "formats qui en gardent une (JPEG, PNG, TIFF, BMP)\n"
             "(défaut : 0, celle que chaque format écrit d'office)"},
    {.key = "max-pixels",
     .flag = "max-pixels",
     .kind = SettingKind::Number,
     .number = &NumberOf<&S::MaxPixels>,
     .setNumber = &SetNumberOf<&S::MaxPixels>,
     .minimum = 1,
     .maximum = kMaxPixelsCeiling,
     .omittedWhenDefault = true,
     .valueName = "N",
     .help = "la plus grande image lue ou produite, en pixels\n"
             "(défaut : 268435456) ; une plus grande est refusée"},
    {.key = "name",
     .flag = "name",
     .kind = SettingKind::Pattern,
     .text = &S::NamePattern,
     .valueName = "MODÈLE",
     .help = "nom des fichiers produits, avant l'extension du\n"
             "format : {name} nom de la source sans extension,\n"
             "{suffix} suffixe de la taille (_160, _Autre...),\n"
             "{w} et {h} largeur et hauteur produites, {n} numéro\n"
             "d'ordre à partir de 1 (défaut : {name}{suffix} ;\n"
             "« / » et « .. » sont refusés)"},
    {.key = "keep-proportions",
     .flag = "keep-proportions",
     .kind = SettingKind::Switch,
     .toggle = &S::KeepProportions,
     .help = "ne pas conserver les proportions"},
    {.key = "no-enlarge",
     .flag = "enlarge",
     .kind = SettingKind::Switch,
     .toggle = &S::NoEnlarge,
     .flagClears = true,
     .help = "ne jamais agrandir : une image plus petite que la\n"
             "taille choisie garde la sienne (le suffixe de\n"
             "taille reste celui du choix)"},
    {.key = "fit",
     .flag = "fit",
     .kind = SettingKind::Switch,
     .toggle = &S::FitInside,
     .help = "tenir dans le cadre : l'image garde ses proportions\n"
             "et tient dans la largeur et dans la hauteur choisies\n"
             "(sans cette option, le côté le plus long de l'image\n"
             "décide de l'échelle)"},
    {.key = "crop",
     .flag = "crop",
     .kind = SettingKind::Switch,
     .toggle = &S::Crop,
     .omittedWhenDefault = true,
     .help = "remplir exactement le cadre LxH de la taille (--size\n"
             "ou --custom) : l'image garde ses proportions, couvre\n"
             "le cadre et ce qui déborde est coupé (--gravity) ;\n"
             "800x600 fait d'un portrait 3000 x 4000 une image\n"
             "de 800 x 600, le haut et le bas coupés"},
    {.key = "pad",
     .flag = "pad",
     .kind = SettingKind::Fill,
     .fill = &S::Pad,
     .omittedWhenDefault = true,
     .valueName = "COULEUR",
     .help = "tenir dans le cadre LxH de la taille et le compléter\n"
             "de COULEUR jusqu'à ses dimensions exactes : 800x600\n"
             "fait d'un portrait 3000 x 4000 une image de\n"
             "800 x 600, le portrait de 450 x 600 au centre ;\n"
             "transparent garde la transparence en PNG, WebP et\n"
             "GIF (le fond --background ailleurs), none annule\n"
             "(--crop, --pad et --fit s'excluent)"},
    {.key = "gravity",
     .flag = "gravity",
     .kind = SettingKind::Choice,
     .choices = &GravityNames,
     .choice = &GravityPlace<&S::CropGravity>,
     .setChoice = &SetGravityPlace<&S::CropGravity>,
     .unknown = "position inconnue",
     .readOther = &ReadCenter<&S::CropGravity>,
     .omittedWhenDefault = true,
     .valueName = "POSITION",
     .help = "partie gardée par --crop et place de l'image dans\n"
             "le cadre de --pad : centre, north, south, east,\n"
             "west, northeast, northwest, southeast ou southwest\n"
             "(défaut : centre)"},
    {.key = "shrink-on-load",
     .flag = "fast",
     .kind = SettingKind::Switch,
     .toggle = &S::ShrinkOnLoad,
     .help = "réduction rapide à la lecture : une source JPEG est\n"
             "lue directement à 1/2, 1/4 ou 1/8 de sa taille quand\n"
             "elle reste au moins deux fois plus grande que le\n"
             "résultat (aussi grande avec --filter classic ou\n"
             "--no-bilinear), puis redimensionnée (bien plus\n"
             "rapide, pixels un peu différents)"},
    {.key = "reduce256",
     .flag = "reduce256",
     .kind = SettingKind::Switch,
     .toggle = &S::Reduce256,
     .help = "réduire à 256 couleurs optimisées"},
    {.key = "bilinear",
     .flag = "bilinear",
     .kind = SettingKind::Switch,
     .toggle = &S::Bilinear,
     .help = "redimensionner sans interpolation bilinéaire"},
    {.key = "filter",
     .flag = "filter",
     .kind = SettingKind::Choice,
     .choices = &FilterNames,
     .choice = &FilterPlace,
     .setChoice = &SetFilterPlace,
     .unknown = "filtre inconnu",
     .omittedWhenDefault = true,
     .valueName = "FILTRE",
     .help = "filtre du redimensionnement interpolé : lanczos3\n"
             "(le plus fin), linear (bilinéaire) ou classic\n"
             "(bilinéaire d'origine) (défaut : lanczos3) ;\n"
             "refusé avec --no-bilinear"},
    {.key = "sharpen",
     .flag = "sharpen",
     .kind = SettingKind::Switch,
     .toggle = &S::Sharpen,
     .omittedWhenDefault = true,
     .help = "accentuer la netteté après une réduction (un léger\n"
             "masque flou)"},
    {.key = "auto-orient",
     .flag = "auto-orient",
     .kind = SettingKind::Switch,
     .toggle = &S::AutoOrient,
     .help = "garder les photos dans le sens où elles sont\n"
             "enregistrées, sans appliquer leur orientation EXIF\n"
             "(JPEG) ou TIFF"},
    {.key = "rotate",
     .flag = "rotate",
     .kind = SettingKind::Choice,
     .choices = &RotationNames,
     .choice = &RotationPlace,
     .setChoice = &SetRotationPlace,
     .unknown = "rotation inconnue (0, 90, 180 ou 270)",
     .omittedWhenDefault = true,
     .valueName = "DEGRÉS",
     .help = "tourner de 90, 180 ou 270 degrés dans le sens des\n"
             "aiguilles d'une montre, après l'orientation EXIF et\n"
             "avant le redimensionnement : la taille choisie\n"
             "s'applique à l'image tournée (défaut : 0)"},
    {.key = "flip",
     .flag = "flip",
     .kind = SettingKind::Choice,
     .choices = &FlipNames,
     .choice = &FlipPlace,
     .setChoice = &SetFlipPlace,
     .unknown = "miroir inconnu (none, horizontal ou vertical)",
     .omittedWhenDefault = true,
     .valueName = "SENS",
     .help = "retourner l'image, après --rotate : horizontal\n"
             "(la gauche passe à droite) ou vertical (le haut\n"
             "passe en bas) (défaut : none)"},
    {.key = "colour-management",
     .flag = "colour-management",
     .kind = SettingKind::Switch,
     .toggle = &S::ColorManagement,
     .help = "garder les couleurs telles qu'enregistrées, sans les\n"
             "convertir en sRVB selon le profil ICC de la photo"},
    {.key = "keep-profile",
     .flag = "keep-profile",
     .kind = SettingKind::Switch,
     .toggle = &S::KeepProfile,
     .help = "garder les couleurs telles qu'enregistrées et inclure\n"
             "le profil ICC de la photo dans les sorties JPEG et\n"
             "TIFF (les autres formats reçoivent les couleurs\n"
             "converties en sRVB)"},
    {.key = "strip",
     .flag = "strip",
     .kind = SettingKind::Switch,
     .toggle = &S::StripMetadata,
     .help = "ne pas recopier les métadonnées des photos (EXIF,\n"
             "XMP, IPTC) dans les fichiers JPEG produits"},
    {.key = "strip-location",
     .flag = "strip-location",
     .kind = SettingKind::Switch,
     .toggle = &S::StripLocation,
     .help = "ne pas recopier le lieu de prise de vue (GPS)"},
    {.key = "keep-dates",
     .flag = "keep-dates",
     .kind = SettingKind::Switch,
     .toggle = &S::KeepDates,
     .help = "donner à chaque fichier produit la date de\n"
             "modification de sa source"},
    {.key = "recursive",
     .flag = "recursive",
     .kind = SettingKind::Switch,
     .toggle = &S::IncludeSubfolders,
     .shortFlag = "-r",
     .help = "convertir tout ce que contient chaque dossier\n"
             "SOURCE, sous-dossiers compris (les fichiers que le\n"
             "filtre « TOUTES IMAGES » reconnaît), chaque sortie\n"
             "à son chemin relatif sous DOSSIER ; un sous-dossier\n"
             "illisible est ignoré et signalé"},
    {.key = "lossless",
     .flag = "lossless",
     .kind = SettingKind::Switch,
     .toggle = &S::WebpLossless,
     .help = "WebP, AVIF, HEIC et JPEG XL sans perte (la\n"
             "qualité ne compte plus ; AVIF et HEIC en RVB 4:4:4)"},
    {.key = "background",
     .flag = "background",
     .kind = SettingKind::Colour,
     .colour = &S::Background,
     .omittedWhenDefault = true,
     .valueName = "COULEUR",
     .help = "couleur posée sous les pixels transparents dans les\n"
             "formats sans transparence : #rrvvbb, #rvb ou un nom\n"
             "(black, silver, gray, white, maroon, red, purple,\n"
             "fuchsia, green, lime, olive, yellow, navy, blue,\n"
             "teal, aqua) (défaut : white)"},
    {.key = "watermark",
     .flag = "watermark",
     .kind = SettingKind::Path,
     .path = &S::Watermark,
     .omittedWhenDefault = true,
     .valueName = "FICHIER",
     .help = "image posée sur chaque image produite, après le\n"
             "redimensionnement (en général un PNG transparent) ;\n"
             "un FICHIER qui n'est pas une image est refusé avant\n"
             "toute conversion"},
    {.key = "watermark-position",
     .flag = "watermark-position",
     .kind = SettingKind::Choice,
     .choices = &GravityNames,
     .choice = &GravityPlace<&S::WatermarkPosition>,
     .setChoice = &SetGravityPlace<&S::WatermarkPosition>,
     .unknown = "position inconnue",
     .readOther = &ReadCenter<&S::WatermarkPosition>,
     .omittedWhenDefault = true,
     .valueName = "POSITION",
     .help = "place du filigrane, comme --gravity (défaut :\n"
             "southeast, le coin en bas à droite)"},
    {.key = "watermark-opacity",
     .flag = "watermark-opacity",
     .kind = SettingKind::Number,
     .number = &NumberOf<&S::WatermarkOpacity>,
     .setNumber = &SetNumberOf<&S::WatermarkOpacity>,
     .minimum = 0,
     .maximum = 100,
     .omittedWhenDefault = true,
     .valueName = "N",
     .help = "opacité du filigrane en pourcentage, de 0 à 100\n"
             "(défaut : 100, sa propre transparence seule)"},
    {.key = "watermark-scale",
     .flag = "watermark-scale",
     .kind = SettingKind::Number,
     .number = &NumberOf<&S::WatermarkScale>,
     .setNumber = &SetNumberOf<&S::WatermarkScale>,
     .minimum = 0,
     .maximum = 100,
     .omittedWhenDefault = true,
     .valueName = "P",
     .help = "largeur du filigrane en pourcentage de celle de\n"
             "l'image produite, de 1 à 100 (défaut : 0, sa\n"
             "propre taille, réduite pour tenir dans l'image)"},
};

std::string Quoted(std::string_view text) {
    return "« " + std::string(text) + " »";
}

// "NAME attend WHAT : « TEXT »".
std::string Expects(std::string_view name, const std::string& what, std::string_view text) {
    return std::string(name) + " attend " + what + " : " + Quoted(text);
}

} // namespace

// The span refers to kRows itself, which lasts as long as the program, so callers may keep
// pointers to its rows. They come in the order of the preset files, and code that walks them
// should not assume any other grouping.
std::span<const SettingRow> SettingsSchema() {
    return kRows;
}

// Looks for the key, not the flag, and the two can differ: "shrink-on-load" finds the row whose
// flag is "fast", while "fast" finds nothing. The comparison is exact, case included, and an
// unknown key gives a null pointer that the caller has to test.
const SettingRow* SettingWithKey(std::string_view key) {
    const auto row = std::ranges::find_if(kRows, [&](const SettingRow& r) { return key == r.key; });
    return row == std::end(kRows) ? nullptr : &*row;
}

// Takes the two exact words that SettingText writes; "True", "1" and an empty text give no value.
// The optional keeps a text that cannot be read apart from a plain false.
std::optional<bool> ReadSwitch(std::string_view text) {
    if (text == "true")
        return true;
    if (text == "false")
        return false;
    return std::nullopt;
}

// Reads a decimal number that must fill the whole text and lie from minimum to maximum, both
// included. std::from_chars skips no spaces and takes no plus sign, so " 5" and "+5" are refused;
// a minus sign is read, and "-1" then fails on a minimum of 0.
std::optional<int64_t> ReadWholeNumber(std::string_view text, int64_t minimum, int64_t maximum) {
    int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // On a failed parse value is still 0, which some rows allow, so the error code must be tested
    // as well as the range. The end pointer catches trailing characters: "12px" parses as 12 but
    // stops at the p. A number too large for int64_t comes back as an error code.
    if (text.empty() || result.ec != std::errc() || result.ptr != end || value < minimum ||
        value > maximum)
        return std::nullopt;
    return value;
}

std::optional<std::pair<int, int>> ReadBox(std::string_view text, int minimum, int maximum) {
    // Either case of the letter separates the sides. Only the first one counts, so "800x600x2"
    // leaves "600x2" for the height, which ReadWholeNumber refuses.
    const size_t x = text.find_first_of("xX");
    if (x == std::string_view::npos)
        return std::nullopt;
    const auto width = ReadWholeNumber(text.substr(0, x), minimum, maximum);
    // With nothing after the letter, as in "800x", substr starts at the very end and gives an
    // empty text, refused like the empty width of "x600".
    const auto height = ReadWholeNumber(text.substr(x + 1), minimum, maximum);
    if (!width || !height)
        return std::nullopt;
    // The casts lose nothing, as both values lie between two bounds that are ints themselves.
    return std::pair{static_cast<int>(*width), static_cast<int>(*height)};
}

// Reads text into the one setting the row describes and returns an empty string, or returns a
// message for the user and leaves s as it was. The name is used only in messages, so it can be the
// option or the key, whichever the user wrote. The settings listed in the row's alsoKeys are not
// changed here.
std::string ReadSetting(const SettingRow& row, std::string_view text, std::string_view name,
                        ConversionSettings& s) {
    // Each case uses its own pointers without testing them, so a row must fill those of its kind:
    // toggle for a Switch, number and setNumber for a Number, choices, choice, setChoice and
    // unknown for a Choice, and so on. Only readOther may be null.
    switch (row.kind) {
    case SettingKind::Switch: {
        const auto value = ReadSwitch(text);
        if (!value)
            return Expects(name, "true ou false", text);
        s.*row.toggle = *value;
        return {};
    }
    case SettingKind::Number: {
        // For the dpi row, "70000" is above 65535, and the message then says that the option
        // expects "un nombre de 0 à 65535", followed by the text in quotes.
        const auto value = ReadWholeNumber(text, row.minimum, row.maximum);
        if (!value)
            return Expects(name,
                           FormatMessage("un nombre de %lld à %lld",
                                         static_cast<long long>(row.minimum),
                                         static_cast<long long>(row.maximum)),
                           text);
        row.setNumber(s, *value);
        return {};
    }
    case SettingKind::Choice: {
        const auto names = row.choices();
        const auto place = std::ranges::find(names, text);
        // The names come first and readOther is a second chance: "50%" is no size name, so
        // ReadPercent gets it and stores the value itself. On success there is no place to set,
        // hence the return before setChoice.
        if (place == names.end() && row.readOther != nullptr && row.readOther(s, text))
            return {};
        // The first test refuses an empty text even if a table held an empty name. The second
        // covers a text that neither the names nor readOther know.
        if (text.empty() || place == names.end())
            return std::string(row.unknown) + " : " + Quoted(text);
        // The index in this list is the place that setChoice expects, the reason why both must
        // follow the same order.
        row.setChoice(s, static_cast<size_t>(place - names.begin()));
        return {};
    }
    case SettingKind::Box: {
        // The bounds are int64_t in the row, as Number rows share them, and are cast to the ints
        // ReadBox takes; a Box row has to keep its bounds within int.
        const auto box =
            ReadBox(text, static_cast<int>(row.minimum), static_cast<int>(row.maximum));
        if (!box)
            return Expects(name,
                           FormatMessage("LxH, de %lld à %lld de chaque côté",
                                         static_cast<long long>(row.minimum),
                                         static_cast<long long>(row.maximum)),
                           text);
        // Both sides are stored only once both are read, so the box never mixes a new width with
        // an old height. The size choice stays as it is; the custom row names it in alsoKeys, with
        // "custom" as the value.
        s.*row.width = box->first;
        s.*row.height = box->second;
        return {};
    }
    case SettingKind::Pattern:
        // The sentence from NamePatternProblem is passed on unchanged, without the option's name,
        // and the pattern is stored only if there is none.
        if (std::string problem = NamePatternProblem(text); !problem.empty())
            return problem;
        s.*row.text = std::string(text);
        return {};
    case SettingKind::Colour: {
        const auto colour = ParseColour(text);
        if (!colour)
            return "couleur inconnue : " + Quoted(text);
        // This field takes the rgb part alone and could not record transparency, so "transparent"
        // gets a message of its own instead of turning into some opaque colour.
        if (colour->transparent)
            return Expects(name, "une couleur, le fond ne peut pas être transparent", text);
        s.*row.colour = colour->rgb;
        return {};
    }
    case SettingKind::Fill: {
        // Tested before ParseColour because it is not a colour but the absence of a fill, stored
        // as an empty optional. That is not the same as "transparent", which is a fill.
        if (text == "none") {
            s.*row.fill = std::nullopt;
            return {};
        }
        const auto colour = ParseColour(text);
        if (!colour)
            return "couleur inconnue : " + Quoted(text);
        // The whole colour choice is kept, its transparent flag included, unlike the Colour case,
        // which stores only rgb.
        s.*row.fill = *colour;
        return {};
    }
    // Any text is accepted, even an empty one; whether the file exists or is an image is not
    // looked at here.
    case SettingKind::Path:
        s.*row.path = std::string(text);
        return {};
    }
    // Reached only by a kind without a case above, and the empty string would then pass for
    // success. A new SettingKind needs a case both here and in SettingText.
    return {};
}

// The counterpart of ReadSetting, which accepts the names, numbers and sizes written here. The
// text is the normal form and not what the user typed: "007" comes back as "7", "800X600" as
// "800x600" and "center" as "centre".
std::string SettingText(const SettingRow& row, const ConversionSettings& s) {
    switch (row.kind) {
    case SettingKind::Switch:
        return s.*row.toggle ? "true" : "false";
    case SettingKind::Number:
        return std::to_string(row.number(s));
    case SettingKind::Choice:
        // otherText goes first because a value it covers, such as a percentage, is not one to look
        // up among the names. An empty answer means that the names apply.
        if (row.otherText != nullptr)
            if (std::string text = row.otherText(s); !text.empty())
                return text;
        // The list is a temporary, so the name is copied into a string before it goes. at() throws
        // std::out_of_range for a place past the end, which is what the place functions that
        // search give for a value they do not find.
        return std::string(row.choices().at(row.choice(s)));
    case SettingKind::Box:
        // The sides are rounded to whole numbers, as ReadBox would refuse a text with decimals.
        return std::to_string(RoundHalfEven(s.*row.width)) + "x" +
               std::to_string(RoundHalfEven(s.*row.height));
    case SettingKind::Pattern:
        return s.*row.text;
    case SettingKind::Colour:
        return ColourText(s.*row.colour);
    case SettingKind::Fill: {
        const std::optional<TColourChoice>& fill = s.*row.fill;
        // Three states, tested in this order since fill may be dereferenced only when it holds a
        // value: no fill, a transparent one, or a colour.
        return !fill ? "none" : fill->transparent ? "transparent" : ColourText(fill->rgb);
    }
    case SettingKind::Path:
        return s.*row.path;
    }
    return {};
}

// The defaults come from a freshly made ConversionSettings and are not repeated in the rows,
// except in the wording of the help. When a default changes there, the "défaut" in the row's help
// has to be changed by hand.
std::string DefaultText(const SettingRow& row) {
    return SettingText(row, ConversionSettings{});
}

// Gives the value to store for a switch typed plainly or in its negated form. With flagClears
// false, --crop gives true and --no-crop false. The no-enlarge row sets flagClears because its
// field says the opposite of its flag: --no-enlarge is negated, true == true, and stores true in
// NoEnlarge, while --enlarge stores false.
bool SwitchValue(const SettingRow& row, bool negated) {
    return negated == row.flagClears;
}

} // namespace vantile
