/*
 * Starts the program and settles who owns its windows. RunApplication makes the Qt application,
 * registers the formats, creates the forms and runs the event loop. Each dialog has two possible
 * deleters, its unique_ptr and its Qt parent Form1, so destruction and move assignment both go
 * through Release to keep the order right.
 */
#include "app/Application.h"

#include "app/AboutBox.h"
#include "app/DestinationDialog.h"
#include "app/MainWindow.h"
#include "app/SizeDialog.h"
#include "convert/StartUp.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#ifdef VANTILE_WITH_METAFILE
#include "metafile/MetafileModule.h"
#endif

namespace vantile {

VantileForms::VantileForms() = default;
VantileForms::VantileForms(VantileForms&&) noexcept = default;

VantileForms& VantileForms::operator=(VantileForms&& other) noexcept {
    if (this != &other) {
        // Assigning Form1 first would delete the old main window and its child dialogs, which
        // Form2 and the others would then delete again.
        Release();
        Form1 = std::move(other.Form1);
        Form2 = std::move(other.Form2);
        FicheApropos = std::move(other.FicheApropos);
        FicheDimensions = std::move(other.FicheDimensions);
    }
    return *this;
}

VantileForms::~VantileForms() {
    Release();
}

void VantileForms::Release() {
    FicheDimensions.reset();
    FicheApropos.reset();
    Form2.reset();
    Form1.reset();
}

void RegisterFormatsForWindow() {
#ifdef VANTILE_WITH_METAFILE
    RegisterAllFormats(metafile::ModuleKinds());
#else
    RegisterAllFormats();
#endif
}

VantileForms CreateForms() {
    VantileForms forms;
    forms.Form1 = std::make_unique<TForm1>();
    forms.Form2 = std::make_unique<TForm2>(forms.Form1.get());
    forms.FicheApropos = std::make_unique<TFicheApropos>(forms.Form1.get());
    forms.FicheDimensions = std::make_unique<TFicheDimensions>(forms.Form1.get());
    // These plain pointers survive a move of forms, which transfers ownership without moving the
    // windows.
    forms.Form1->SetDialogs(forms.Form2.get(), forms.FicheDimensions.get(),
                            forms.FicheApropos.get());
    return forms;
}

int RunApplication(int argc, char** argv) {
    QApplication application(argc, argv);
    // Qt's own texts (the edit fields' menus) in French when the system has them.
    QTranslator qtTexts;
    if (qtTexts.load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QApplication::installTranslator(&qtTexts);
    RegisterFormatsForWindow();
    // Declared after application, so the windows are destroyed before it, as Qt requires of
    // widgets.
    VantileForms forms = CreateForms();
    forms.Form1->show();
    return QApplication::exec();
}

} // namespace vantile
