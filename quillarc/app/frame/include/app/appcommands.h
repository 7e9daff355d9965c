// The application's own commands besides files and scanning (page layout, printer set-up,
// the raster batch editor, help, the web pages, the About box, the link product's
// settings program) and the accessors of the active drawing that dialogs and commands use
// without knowing the document.
#pragma once

#include <string>
#include <vector>

namespace quillarc {

class VCKOperate;

inline constexpr unsigned kPageSetupCommand = 33300;
inline constexpr unsigned kMultiOutputCommand = 33307;
inline constexpr unsigned kRasterBatchCommand = 33425;
inline constexpr unsigned kUpdatePageCommand = 34004;
inline constexpr unsigned kHomePageCommand = 34005;
inline constexpr unsigned kLinkRegisterCommand = 34007;
inline constexpr unsigned kLinkSettingsCommand = 34008;
inline constexpr unsigned kLinkHandOverCommand = 34009;
inline constexpr unsigned kPrintSetupCommand = 57606;
inline constexpr unsigned kAboutCommand = 57664;
inline constexpr unsigned kHelpContentsCommand = 57666;

// The addresses of the product-update and home pages.
extern const char* const kUpdatePageUrl;
extern const char* const kHomePageUrl;
// The help page in the program folder.
inline constexpr const char* kHelpFileName = "Quillarc4.html";

// Opens an address (a page or a local file as a file: URL) with the desktop's handler;
// false when none took it. Tests replace it; null puts the desktop's back.
using UrlOpener = bool (*)(const std::string& url);
void SetUrlOpener(UrlOpener opener);

// The programs the commands start: the raster batch editor beside the executable, and the
// link product's settings program (its installation's "R-WEAVE/uVX-Prop", else beside the
// executable). Tests point them elsewhere; an empty path puts the default back.
std::string RasterBatchProgram();
void SetRasterBatchProgram(const std::string& path);
std::string LinkSettingsProgram();
void SetLinkSettingsProgram(const std::string& path);

// Starts argv and waits for its end with the main window disabled, events still served
// (the window repaints); the exit code, or -1 when it could not be started. It starts in
// workingFolder (empty: ours); hidden, its standard error goes to errorFile when one is named.
int RunProgramAndWait(const std::vector<std::string>& argv, bool hidden, const std::string& workingFolder = {},
                      const std::string& errorFile = {});

// ---- accessors of the active drawing; without one each gives the value named ----
void GetDocumentScale(int* numerator, int* denominator);                               // 1 and 1
int SetDocumentScale(int numerator, int denominator);                                  // 0; also 0 for a zero term
void GetGridOrigin(int* x, int* y);                                                    // 0 and 0
int SetGridOrigin(int x, int y);                                                       // 0
void GetGridOffset(double* x, double* y);                                              // 0 and 0
int SetGridOffset(double x, double y);                                                 // 0
void GetGridPlacement(double* offsetX, double* offsetY, double* rotation, int* flip);  // zeros
int SetGridPlacement(double offsetX, double offsetY, double rotation, int flip);       // 0
void GetGridSpacing(int* x, int* y);                                                   // 0 and 0
int SetGridSpacing(int x, int y);                                                      // 0; also 0 for a step below 1
// The running command of the drawing's command manager; null.
VCKOperate* GetActiveCommand();
// The selection mode (0 raster, 1 vector) into mode; 0 with mode 0.
int GetSelectionMode(int* mode);
// The layer's visibility flag (1 shown); 0, also for a layer the drawing lacks.
int IsLayerVisible(int layer);
// The current layer's index into index; 0 with index 0.
int GetCurrentLayerIndex(int* index);
// One byte per layer of the drawing (1 shown) into buffer, which holds 64; 0 (nothing
// written), also for a null buffer.
int GetLayerVisibility(char* buffer);

}  // namespace quillarc
