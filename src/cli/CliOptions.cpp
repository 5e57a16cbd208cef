#include "cli/CliOptions.h"

#include "convert/OutputNames.h"
#include "convert/Presets.h"
#include "platform/Errors.h"

#include <algorithm>
#include <charconv>
#include <string_view>

namespace vantile::cli {

const char* const kUsage =
    "Usage : vantile-cli [options] -o DOSSIER FICHIER...\n"
    "        vantile-cli [options] -r -o DOSSIER SOURCE...\n"
    "        vantile-cli --describe FICHIER...\n"
    "Convertit chaque FICHIER dans le dossier DOSSIER.\n"
    "\n"
    "  -o, --output DOSSIER     dossier de destination (doit exister, sauf avec\n"
    "                           --mkdir)\n"
    "  --mkdir                  créer le dossier de destination s'il n'existe pas\n"
    "  -r, --recursive          convertir tout ce que contient chaque dossier\n"
    "                           SOURCE, sous-dossiers compris (les fichiers que le\n"
    "                           filtre « TOUTES IMAGES » reconnaît), chaque sortie\n"
    "                           à son chemin relatif sous DOSSIER ; un sous-dossier\n"
    "                           illisible est ignoré et signalé\n"
    "  --files-from LISTE       convertir aussi les fichiers de LISTE, un chemin par\n"
    "                           ligne (« - » : l'entrée standard), pour find\n"
    "  --format FORMAT          bmp, jpg, gif, tga, tga-rle, tif, pcx, png ou webp\n"
    "                           (défaut : bmp) ; une source transparente (PNG, WebP,\n"
    "                           HEIF, AVIF) garde sa transparence en PNG et WebP et\n"
    "                           est posée sur un fond blanc dans les autres formats\n"
    "  --size TAILLE            none, 120x90, 160x100, 320x200, 640x480, 800x600 ou\n"
    "                           1024x768 (défaut : none)\n"
    "  --custom LxH             autre taille, de 10 à 3000 pour chaque côté\n"
    "  --no-keep-proportions    ne pas conserver les proportions\n"
    "  --no-enlarge             ne jamais agrandir : une image plus petite que la\n"
    "                           taille choisie garde la sienne (le suffixe de\n"
    "                           taille reste celui du choix)\n"
    "  --fit                    tenir dans le cadre : l'image garde ses proportions\n"
    "                           et tient dans la largeur et dans la hauteur choisies\n"
    "                           (sans cette option, le côté le plus long de l'image\n"
    "                           décide de l'échelle)\n"
    "  --fast                   réduction rapide à la lecture : une source JPEG est\n"
    "                           lue directement à 1/2, 1/4 ou 1/8 de sa taille quand\n"
    "                           elle reste au moins aussi grande que le résultat,\n"
    "                           puis redimensionnée (bien plus rapide, pixels un peu\n"
    "                           différents)\n"
    "  --name MODÈLE            nom des fichiers produits, avant l'extension du\n"
    "                           format : {name} nom de la source sans extension,\n"
    "                           {suffix} suffixe de la taille (_160, _Autre...),\n"
    "                           {w} et {h} largeur et hauteur produites, {n} numéro\n"
    "                           d'ordre à partir de 1 (défaut : {name}{suffix} ;\n"
    "                           « / » et « .. » sont refusés)\n"
    "  --reduce256              réduire à 256 couleurs optimisées\n"
    "  --no-bilinear            redimensionner sans interpolation bilinéaire\n"
    "  --no-auto-orient         garder les photos dans le sens où elles sont\n"
    "                           enregistrées, sans appliquer leur orientation EXIF\n"
    "                           (JPEG) ou TIFF\n"
    "  --no-colour-management   garder les couleurs telles qu'enregistrées, sans les\n"
    "                           convertir en sRVB selon le profil ICC de la photo\n"
    "  --keep-profile           garder les couleurs telles qu'enregistrées et inclure\n"
    "                           le profil ICC de la photo dans les sorties JPEG et\n"
    "                           TIFF (les autres formats reçoivent les couleurs\n"
    "                           converties en sRVB)\n"
    "  --strip                  ne pas recopier les métadonnées des photos (EXIF,\n"
    "                           XMP, IPTC) dans les fichiers JPEG produits\n"
    "  --strip-location         ne pas recopier le lieu de prise de vue (GPS)\n"
    "  --keep-dates             donner à chaque fichier produit la date de\n"
    "                           modification de sa source\n"
    "  --quality N              qualité JPEG et WebP, de 1 à 100 (défaut : 100 en\n"
    "                           JPEG, 90 en WebP)\n"
    "  --lossless               WebP sans perte (la qualité ne compte plus)\n"
    "  --png-level N            compression PNG, de 0 (aucune) à 9 (maximale)\n"
    "                           (défaut : 6)\n"
    "  --max-pixels N           la plus grande image lue ou produite, en pixels\n"
    "                           (défaut : 268435456) ; une plus grande est refusée\n"
    "  --preset NOM             partir des réglages du préréglage NOM (enregistré par\n"
    "                           la fenêtre dans ~/.config/vantile/presets/NOM.ini) ;\n"
    "                           les options données ici l'emportent sur lui\n"
    "  --overwrite MODE         ask, yes ou no pour un fichier existant (défaut : ask ;\n"
    "                           la question est posée sur le terminal, avec Oui (o),\n"
    "                           Non (n), Oui pour tous (t), Non pour tous (r) et\n"
    "                           Abandon (a) ; sans terminal, le fichier est gardé)\n"
    "  --jobs N                 nombre de fichiers convertis en parallèle (défaut :\n"
    "                           un par processeur disponible)\n"
    "  --memory-budget N        mémoire en Mio que les images décodées en même temps\n"
    "                           ne dépassent pas : un fichier attend que d'autres\n"
    "                           soient finis (défaut : le quart de la mémoire)\n"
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
    "  --version                afficher la version\n"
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

namespace {

[[noreturn]] void Fail(const std::string& message) {
    throw UsageError{message};
}

int ParseInt(const std::string& text, const std::string& option) {
    int value = 0;
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        Fail("valeur entière attendue pour " + option + " : « " + text + " »");
    return value;
}

// "WxH" with both sides whole numbers.
std::pair<int, int> ParseBox(const std::string& text, const std::string& option) {
    const size_t x = text.find_first_of("xX");
    if (x == std::string::npos)
        Fail("taille attendue sous la forme LxH pour " + option + " : « " + text + " »");
    return {ParseInt(text.substr(0, x), option), ParseInt(text.substr(x + 1), option)};
}

// The options that take no value, each giving one switch its value.
struct Switch {
    bool* target = nullptr;
    bool value = true;
};

Switch SwitchFor(Options& o, const std::string& arg) {
    const std::pair<const char*, Switch> switches[] = {
        {"--no-keep-proportions", {&o.settings.KeepProportions, false}},
        {"--no-bilinear", {&o.settings.Bilinear, false}},
        {"--no-enlarge", {&o.settings.NoEnlarge, true}},
        {"--fit", {&o.settings.FitInside, true}},
        {"--fast", {&o.settings.ShrinkOnLoad, true}},
        {"-r", {&o.settings.IncludeSubfolders, true}},
        {"--recursive", {&o.settings.IncludeSubfolders, true}},
        {"--mkdir", {&o.makeDestination, true}},
        {"--no-auto-orient", {&o.settings.AutoOrient, false}},
        {"--no-colour-management", {&o.settings.ColorManagement, false}},
        {"--keep-profile", {&o.settings.KeepProfile, true}},
        {"--strip", {&o.settings.StripMetadata, true}},
        {"--strip-location", {&o.settings.StripLocation, true}},
        {"--keep-dates", {&o.settings.KeepDates, true}},
        {"--reduce256", {&o.settings.Reduce256, true}},
        {"--lossless", {&o.settings.WebpLossless, true}},
        {"--keep-going", {&o.keepGoing, true}},
        {"--strict", {&o.strict, true}},
        {"--dry-run", {&o.dryRun, true}},
        {"--describe", {&o.describe, true}},
        {"--help", {&o.help, true}},
        {"-h", {&o.help, true}},
        {"--version", {&o.version, true}},
    };
    for (const auto& [name, option] : switches)
        if (arg == name)
            return option;
    return {};
}

} // namespace

namespace {

// The preset named by --preset, if any: it is read before the other options,
// which then override it whatever their order.
std::string PresetNamed(const std::vector<std::string>& args) {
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

Options ParseOptions(const std::vector<std::string>& args) {
    Options o;
    if (const std::string preset = PresetNamed(args); !preset.empty()) {
        try {
            LoadPreset(preset, o.settings);
        } catch (const Exception& e) {
            Fail(e.Message());
        }
    }
    bool customGiven = false, onlyFiles = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string arg = args[i];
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
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            hasInline = true;
        }
        auto value = [&]() -> std::string {
            if (hasInline)
                return inlineValue;
            if (i + 1 >= args.size())
                Fail("valeur manquante après " + arg);
            return args[++i];
        };
        // Switches take no value: "--reduce256=no" would silently reduce.
        if (const Switch option = SwitchFor(o, arg); option.target != nullptr) {
            if (hasInline)
                Fail("l'option " + arg + " ne prend pas de valeur");
            *option.target = option.value;
        } else if (arg == "-o" || arg == "--output") {
            o.destination = value();
        } else if (arg == "--format") {
            const std::string v = value();
            const auto table = OutputFormatTable();
            const auto it = std::ranges::find(
                table, v, [](const OutputFormatRow& row) { return std::string_view(row.name); });
            if (it == table.end())
                Fail("format inconnu : « " + v + " »");
            o.settings.OutputFormat = it->format;
        } else if (arg == "--size") {
            const std::string v = value();
            const auto table = SizeChoiceTable();
            const auto it = std::ranges::find(table, v, [](const SizeChoiceRow& row) {
                return row.name != nullptr ? std::string_view(row.name) : std::string_view();
            });
            if (v.empty() || it == table.end())
                Fail("taille inconnue : « " + v + " »");
            o.settings.SizeChoice = it->choice;
        } else if (arg == "--custom") {
            const auto [w, h] = ParseBox(value(), arg);
            const auto outside = [](int side) {
                return side < kCustomSideMinimum || side > kCustomSideMaximum;
            };
            if (outside(w) || outside(h))
                Fail(FormatMessage(
                    "la taille personnalisée doit être comprise entre %d et %d de chaque côté",
                    kCustomSideMinimum, kCustomSideMaximum));
            o.settings.SizeChoice = SizeChoice::Custom;
            o.settings.CustomWidth = w;
            o.settings.CustomHeight = h;
            customGiven = true;
        } else if (arg == "--quality") {
            const int q = ParseInt(value(), arg);
            if (q < 1 || q > 100)
                Fail("la qualité JPEG doit être comprise entre 1 et 100");
            o.settings.JpegQuality = q;
            o.settings.WebpQuality = q;
        } else if (arg == "--png-level") {
            const int level = ParseInt(value(), arg);
            if (level < 0 || level > 9)
                Fail("le niveau de compression PNG doit être compris entre 0 et 9");
            o.settings.PngLevel = level;
        } else if (arg == "--max-pixels") {
            const std::string v = value();
            int64_t pixels = 0;
            const auto result = std::from_chars(v.data(), v.data() + v.size(), pixels);
            if (v.empty() || result.ec != std::errc() || result.ptr != v.data() + v.size() ||
                pixels < 1 || pixels > kMaxPixelsCeiling)
                Fail(FormatMessage("la limite de pixels doit être comprise entre 1 et %lld",
                                   static_cast<long long>(kMaxPixelsCeiling)));
            o.settings.MaxPixels = pixels;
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
        } else if (arg == "--name") {
            const std::string pattern = value();
            if (const std::string problem = NamePatternProblem(pattern); !problem.empty())
                Fail(problem);
            o.settings.NamePattern = pattern;
        } else if (arg == "--preset") {
            o.preset = value(); // already applied
            if (o.preset.empty())
                Fail("valeur manquante après --preset");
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
            o.memoryBudgetMiB = static_cast<uint64_t>(mib);
        } else {
            Fail("option inconnue : " + arg);
        }
    }
    if (customGiven) // the custom size takes the place of --size, whatever the order
        o.settings.SizeChoice = SizeChoice::Custom;
    if (o.help || o.version)
        return o;
    if (o.files.empty() && o.filesFrom.empty())
        Fail("aucun fichier à traiter");
    if (!o.describe && o.destination.empty())
        Fail("le dossier de destination (-o) est obligatoire");
    return o;
}

} // namespace vantile::cli
