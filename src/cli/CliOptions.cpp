/*
 * Turns the command line into an Options and builds the help text. ParseOptions loads the preset
 * first, applies the arguments from left to right over it, then gives values to the settings that
 * another option also sets, and last checks the whole. The rows of SettingsSchema drive both the
 * parsing and the help of the conversion settings, while the options about the run are written by
 * hand in both places. A problem found on the way goes to Fail, which throws, so the caller gets a
 * complete Options or none.
 */
#include "cli/CliOptions.h"

#include "convert/Presets.h"
#include "convert/SettingsSchema.h"
#include "convert/Transformations.h"
#include "platform/Errors.h"

#include <charconv>
#include <set>
#include <string_view>

namespace vantile::cli {

namespace {

// The help before the conversion settings, the options about presets, the
// other options, and the notes after them.
const char* const kUsageStart =
    "Usage : vantile-cli [options] -o DOSSIER FICHIER...\n"
    "        vantile-cli [options] -r -o DOSSIER SOURCE...\n"
    "        vantile-cli --describe FICHIER...\n"
    "        vantile-cli [options] --save-preset NOM\n"
    "Convertit chaque FICHIER dans le dossier DOSSIER.\n"
    "\n"
    "  -o, --output DOSSIER     dossier de destination (doit exister, sauf avec\n"
    "                           --mkdir)\n"
    "  --mkdir                  créer le dossier de destination s'il n'existe pas\n"
    "  --files-from LISTE       convertir aussi les fichiers de LISTE, un chemin par\n"
    "                           ligne (« - » : l'entrée standard), pour find\n";

const char* const kUsagePresets =
    "  --preset NOM             partir des réglages du préréglage NOM (enregistré par\n"
    "                           la fenêtre dans ~/.config/vantile/presets/NOM.ini) ;\n"
    "                           les options données ici l'emportent sur lui\n"
    "  --save-preset NOM        enregistrer comme préréglage NOM les réglages donnés\n"
    "                           ici (à partir de --preset s'il est donné), sans rien\n"
    "                           convertir\n"
    "  --list-presets           afficher les noms des préréglages, un par ligne\n";

// Written by hand: an option added to RunSwitch or ParseOptions needs its lines here too, with the
// text starting at kHelpColumn.
const char* const kUsageRun =
    "  --overwrite MODE         ask, yes ou no pour un fichier existant (défaut : ask ;\n"
    "                           la question est posée sur le terminal, avec Oui (o),\n"
    "                           Non (n), Oui pour tous (t), Non pour tous (r) et\n"
    "                           Abandon (a) ; sans terminal, le fichier est gardé)\n"
    "  --jobs N                 nombre de fichiers convertis en parallèle (défaut :\n"
    "                           un par processeur disponible)\n"
    "  --memory-budget N        mémoire en Mio que les images décodées en même temps\n"
    "                           ne dépassent pas : un fichier attend que d'autres\n"
    "                           soient finis (défaut : le quart de la mémoire) ;\n"
    "                           la compression JPEG XL y est comptée : une image\n"
    "                           qu'elle dépasserait seule est refusée\n"
    "  --keep-going             continuer après une erreur\n"
    "  --strict                 compter comme un échec tout fichier converti avec un\n"
    "                           avertissement (données JPEG incomplètes, ...)\n"
    "  --dry-run                afficher le plan, une ligne par fichier\n"
    "                           « SOURCE -> SORTIE : état », sans rien écrire\n"
    "  --describe               décrire les fichiers au lieu de les convertir : pour\n"
    "                           chaque FICHIER, son nom puis, en retrait de deux\n"
    "                           espaces, le format et les couleurs sur une ligne, les\n"
    "                           dimensions, la profondeur et le nombre de pixels sur\n"
    "                           la suivante ; les fichiers sans description sont\n"
    "                           signalés sur la sortie d'erreur\n"
    "  --help                   afficher cette aide\n"
    "  --version                afficher la version\n";

const char* const kUsageEnd =
    "\n"
    "Chaque réglage sans valeur a deux formes, --OPTION et --no-OPTION (--recursive\n"
    "et --no-recursive, --no-bilinear et --bilinear, --no-enlarge et --enlarge...) :\n"
    "la dernière donnée l'emporte, sur les autres comme sur le préréglage.\n"
    "\n"
    "Une sortie ne remplace jamais un autre fichier à convertir, et deux fichiers\n"
    "ne s'écrivent jamais sous le même nom : ces fichiers sont ignorés et signalés.\n"
    "À la fin, « Terminé : N converti(s), N ignoré(s), N échec(s) » (et « N non\n"
    "traité(s) » si des fichiers n'ont pas été commencés) s'affiche sur la sortie\n"
    "d'erreur, suivi d'une ligne par fichier qui n'a pas simplement été converti.\n"
    "\n"
    "Code de sortie : 0 si aucun fichier n'a échoué et tous ont été traités (avec\n"
    "--describe : tous décrits ; avec --dry-run : toujours), 1 sinon, 2 pour une\n"
    "erreur d'utilisation, 130 après une interruption (Ctrl-C).\n";

// The column where the help of each option starts.
constexpr size_t kHelpColumn = 27;

// The characters of UTF-8 text.
size_t Width(std::string_view text) {
    // Counts the bytes that do not continue a character (10xxxxxx in binary). "é" takes two bytes
    // but counts as 1, so accented labels stay aligned where size() would shift them.
    size_t width = 0;
    for (const char c : text)
        width += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    return width;
}

// A switch's help describes the form that changes its default.
std::string OptionLabel(const SettingRow& row) {
    std::string label = row.shortFlag != nullptr ? std::string(row.shortFlag) + ", " : "";
    if (row.kind == SettingKind::Switch) {
        // SwitchValue(row, false) is what the plain --FLAG sets. If that is already the default,
        // the plain form would change nothing, so the help shows --no-FLAG instead.
        const bool negated = SwitchValue(row, false) == ConversionSettings{}.*row.toggle;
        return label.append(negated ? "--no-" : "--").append(row.flag);
    }
    return label.append("--").append(row.flag).append(" ").append(row.valueName);
}

// Lays out one setting like the handwritten options: a two-space indent, the label, then the help
// from kHelpColumn on.
std::string OptionHelp(const SettingRow& row) {
    std::string text = "  " + OptionLabel(row);
    // At least two spaces must separate label and help: a width of 25 just fits, since 25 + 2 is
    // 27, and a width of 26 sends the help to the next line. The indent is part of the width.
    const size_t width = Width(text);
    // A label too long for its column has its help on the lines below.
    if (width + 2 > kHelpColumn)
        text.append("\n").append(kHelpColumn, ' ');
    else
        text.append(kHelpColumn - width, ' ');
    // Each line break inside the help is followed by the column's indent, so the further lines
    // stand under the first.
    for (const char c : std::string_view(row.help)) {
        text += c;
        if (c == '\n')
            text.append(kHelpColumn, ' ');
    }
    return text + "\n";
}

} // namespace

std::string UsageText() {
    std::string text = kUsageStart;
    for (const SettingRow& row : SettingsSchema())
        text += OptionHelp(row);
    return text.append(kUsagePresets).append(kUsageRun).append(kUsageEnd);
}

namespace {

// The one way out for a usage mistake. Being noreturn, it lets callers go on without a return
// value or an else after the failed test.
[[noreturn]] void Fail(const std::string& message) {
    throw UsageError{message};
}

// The whole text must be a number: "12x" stops at the x and is refused, as are an empty text, a
// leading space or plus sign, and a value too large for an int. A negative number passes, so
// callers check their own range.
int ParseInt(const std::string& text, const std::string& option) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        Fail("valeur entière attendue pour " + option + " : « " + text + " »");
    return value;
}

// The options that take no value and are not settings, each giving one choice
// of the run its value.
bool* RunSwitch(Options& o, const std::string& arg) {
    // The targets point into o, so the pointer returned is good only as long as that Options
    // lives.
    const std::pair<const char*, bool*> switches[] = {
        {"--mkdir", &o.makeDestination},
        {"--keep-going", &o.keepGoing},
        {"--strict", &o.strict},
        {"--dry-run", &o.dryRun},
        {"--describe", &o.describe},
        {"--list-presets", &o.listPresets},
        {"--help", &o.help},
        {"-h", &o.help},
        {"--version", &o.version},
    };
    for (const auto& [name, target] : switches)
        if (arg == name)
            return target;
    return nullptr;
}

// The setting an option gives, and for a switch whether it came as --no-FLAG.
struct SettingOption {
    // Null when the argument names no setting.
    const SettingRow* row = nullptr;
    bool negated = false;
};

// For a switch whose flag is "bilinear", "--no-bilinear" loses its dashes, then its "no-", and
// matches with negated true. Settings that take a value have no such form.
SettingOption SettingOptionFor(std::string_view arg) {
    for (const SettingRow& row : SettingsSchema()) {
        if (row.shortFlag != nullptr && arg == row.shortFlag)
            return {&row, false};
        if (!arg.starts_with("--"))
            continue;
        const std::string_view name = arg.substr(2);
        if (name == row.flag)
            return {&row, false};
        if (row.kind == SettingKind::Switch && name.starts_with("no-") &&
            name.substr(3) == row.flag)
            return {&row, true};
    }
    return {};
}

// The preset named by --preset, if any: it is read before the other options,
// which then override it whatever their order.
std::string PresetNamed(const std::vector<std::string>& args) {
    // The last --preset wins, and nothing after "--" is looked at, as those are files. A --preset
    // at the very end without a value is passed over here; ParseOptions reports it.
    std::string name;
    for (size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        if (args[i] == "--preset" && i + 1 < args.size())
            name = args[++i];
        else if (args[i].rfind("--preset=", 0) == 0)
            name = args[i].substr(9);
    }
    return name;
}

} // namespace

// Throws UsageError on a mistake. The order of the steps matters: later ones rely on settings that
// the earlier ones have completed.
Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    if (const std::string preset = PresetNamed(args); !preset.empty()) {
        try {
            // Loaded before any option is read, so that the options change the preset's values and
            // not the reverse.
            LoadPreset(preset, o.settings);
        } catch (const Exception& e) {
            Fail(e.Message());
        }
    }
    // The settings named on the line, and the options that set another one
    // too, with their text; that other one is given its value once all are read.
    std::set<const SettingRow*> given;
    std::vector<std::pair<const SettingRow*, std::string>> alsoSetting;
    bool onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
        // A lone "-" and an empty argument count as files, and so does everything after "--", even
        // if it starts with a dash.
        if (onlyFiles || arg.empty() || arg[0] != '-' || arg == "-") {
            o.files.emplace_back(arg);
            continue;
        }
        if (arg == "--") {
            onlyFiles = true;
            continue;
        }
        std::string inlineValue;
        bool hasInline = false;
        // Only long options are split, at the first equals sign: "--output=a=b" gives the value
        // "a=b", while "-o=x" stays whole and is not recognised.
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasInline = true;
        }
        // Without an inline value this takes the next argument and moves i past it, so it must be
        // called once at most for each option. The next argument is taken even when it starts with
        // a dash.
        auto value = [&]() -> std::string {
            if (hasInline)
                return inlineValue;
            if (i + 1 >= args.size())
                Fail("valeur manquante après " + arg);
            return args[++i];
        };
        // Both lookups are made before any value is read, so a switch given a value can be refused
        // first.
        const SettingOption setting = SettingOptionFor(arg);
        bool* const runSwitch = RunSwitch(o, arg);
        // Switches take no value: "--reduce256=no" would silently reduce.
        if ((runSwitch != nullptr ||
             (setting.row != nullptr && setting.row->kind == SettingKind::Switch)) &&
            hasInline)
            Fail("l'option " + arg + " ne prend pas de valeur");
        if (runSwitch != nullptr) {
            *runSwitch = true;
        } else if (setting.row != nullptr) {
            const SettingRow& row = *setting.row;
            // Rows are remembered by address. The later tests with SettingWithKey therefore need
            // it to return the same row objects as SettingsSchema.
            given.insert(&row);
            if (row.kind == SettingKind::Switch) {
                // Each occurrence overwrites the one before, which makes the last form given win.
                o.settings.*row.toggle = SwitchValue(row, setting.negated);
                continue;
            }
            const std::string text = value();
            // ReadSetting stores the value in o.settings and returns an empty text, or returns the
            // message to show.
            if (const std::string problem = ReadSetting(row, text, arg, o.settings);
                !problem.empty())
                Fail(problem);
            if (!row.alsoKeys.empty())
                alsoSetting.emplace_back(&row, text);
        } else if (arg == "-o" || arg == "--output") {
            o.destination = value();
        } else if (arg == "--overwrite") {
            const std::string v = value();
            if (v == "ask")
                o.overwrite = OverwriteMode::Ask;
            else if (v == "yes")
                o.overwrite = OverwriteMode::Yes;
            else if (v == "no")
                o.overwrite = OverwriteMode::No;
            else
                Fail("--overwrite attend ask, yes ou no : « " + v + " »");
        } else if (arg == "--preset") {
            // The value must still be read here, or the preset's name would be taken for a file to
            // convert.
            o.preset = value(); // already applied
            if (o.preset.empty())
                Fail("valeur manquante après --preset");
        } else if (arg == "--save-preset") {
            o.savePreset = value();
            // Checked at once, before anything is done with the name.
            if (const std::string problem = PresetNameProblem(o.savePreset); !problem.empty())
                Fail(problem);
        } else if (arg == "--files-from") {
            o.filesFrom = value();
            if (o.filesFrom.empty())
                Fail("valeur manquante après --files-from");
        } else if (arg == "--jobs") {
            o.jobs = ParseInt(value(), arg);
            if (o.jobs < 1 || o.jobs > 256)
                Fail("--jobs attend un nombre de 1 à 256");
        } else if (arg == "--memory-budget") {
            const int mib = ParseInt(value(), arg);
            if (mib < 1)
                Fail("--memory-budget attend un nombre de Mio supérieur à 0");
            // At least 1 by now, so the cast to an unsigned type keeps the value.
            o.memoryBudgetMiB = static_cast<uint64_t>(mib);
        } else {
            // A file whose name starts with a dash also ends up here, unless it comes after "--".
            Fail("option inconnue : " + arg);
        }
    }
    // Runs after the loop because only then is it known which settings were named, whatever their
    // order on the line.
    for (const auto& [row, text] : alsoSetting) {
        for (const char* const key : row->alsoKeys) {
            const SettingRow& other = *SettingWithKey(key);
            // Unless the row's own choice wins, a setting named on the line keeps its value. One
            // that comes only from the preset is not in given, so it is replaced.
            if (!row->alsoWins && given.contains(&other))
                continue;
            // The other setting receives alsoValue when the row has one, and otherwise the same
            // text as the option itself; an error message then names the other option.
            if (const std::string problem =
                    ReadSetting(other, row->alsoValue != nullptr ? row->alsoValue : text,
                                std::string("--") + other.flag, o.settings);
                !problem.empty())
                Fail(problem);
        }
    }
    // The filter is the interpolation's: naming one on the same line that
    // turns the interpolation off is a mistake. A preset's filter is merely
    // unused then.
    if (given.contains(SettingWithKey("filter")) && given.contains(SettingWithKey("bilinear")) &&
        !o.settings.Bilinear)
        Fail("--filter n'a pas de sens avec --no-bilinear : le filtre est celui de "
             "l'interpolation");
    // Settings that would fail on every file: say so now.
    if (const std::string problem = SettingsProblem(o.settings); !problem.empty())
        Fail(problem);
    // These requests need no files or destination, so they leave before those checks, but a
    // mistake in the settings has already been reported.
    if (o.help || o.version || o.listPresets)
        return o;
    // A watermark that cannot be read would fail on every file: it is read
    // once, now, and kept for the run.
    if (!o.settings.Watermark.empty()) {
        try {
            WatermarkPicture(o.settings.Watermark);
        } catch (const Exception& e) {
            Fail(e.Message());
        }
    }
    // Saving a preset converts nothing: files are refused, and no destination is asked for.
    if (!o.savePreset.empty()) {
        if (!o.files.empty() || !o.filesFrom.empty())
            Fail("--save-preset enregistre les réglages sans rien convertir : aucun fichier "
                 "n'est attendu");
        return o;
    }
    if (o.files.empty() && o.filesFrom.empty())
        Fail("aucun fichier à traiter");
    // Describing files writes no output, so it needs no destination; a dry run still does, since
    // its plan names the outputs.
    if (!o.describe && o.destination.empty())
        Fail("le dossier de destination (-o) est obligatoire");
    return o;
}

} // namespace vantile::cli
