// The application's start-up: the image kinds, then the windows in their
// fixed order, then the event loop until the main window closes.
#pragma once

#include <memory>

namespace vantile {

class TFicheApropos;
class TFicheDimensions;
class TForm1;
class TForm2;

// The windows made at start-up. The quality dialog is not among them: it is
// made each time it is shown.
struct VantileForms {
    std::unique_ptr<TForm1> Form1;
    std::unique_ptr<TForm2> Form2;
    std::unique_ptr<TFicheApropos> FicheApropos;
    std::unique_ptr<TFicheDimensions> FicheDimensions;

    VantileForms();
    VantileForms(VantileForms&&) noexcept;
    VantileForms& operator=(VantileForms&& other) noexcept;
    ~VantileForms();

private:
    // The dialogs go before the main window that parents them.
    void Release();
};

// Fills the format registry once, in the program's order.
void RegisterFormatsForWindow();

// The main window first, then the destination dialog, the About box and the
// dimensions dialog, each tied to the main window.
VantileForms CreateForms();

// Everything main does: registration, the windows, the event loop.
int RunApplication(int argc, char** argv);

} // namespace vantile
