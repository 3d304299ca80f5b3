// The settings of the saver: the three settings records, "config.ini" and
// the run-mode adjustments.
#pragma once

#include "coms/configbase.h"
#include "coms/crtrandom.h"
#include "coms/stringlist.h"
#include "coms/wholefile.h"
#include "source/configaircraft.h"
#include "source/configfilelist.h"
#include "source/configgeneral.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

constexpr const char* kProductName = "Corvanel";
constexpr const char* kCompanyKeyPath = "Software\\Varnholt";
// The program's registry key under HKEY_CURRENT_USER: "Software\\Varnholt\\Corvanel".
const std::string& saverKeyPath();

// What the settings need of the system; the Win32 host reads the registry.
class SettingsHost {
public:
    virtual ~SettingsHost() = default;
    // "installdir" under the saver's key, NUL-terminated within capacity;
    // false when the key or the value is missing or unusable.
    virtual bool readInstallDir(char* out, size_t capacity) { return false; }
    virtual bool makeCurrentFolder(const char* path) { return false; }
    // The built-in "Glenmark.ini" data, when the program carries it. It
    // carries none, so the defaults stay; the look-up is the loader's order.
    virtual bool readDefaultResource(std::vector<uint8_t>& out) { return false; }
    // The per-screen display settings, saved with "config.ini".
    virtual void writeScreenSettings() {}
    // How "config.ini" is replaced.
    virtual const FileSteps& fileSteps() { return standardFileSteps(); }
};

class Settings : public SettingsRecord {
public:
    static constexpr char kTag[] = "$saveconfig$";
    static constexpr int32_t kImageSize = 28;
    static constexpr int kRecordCount = 4;
    static constexpr const char* kFileName = "config.ini";
    // Larger files are not read, and a chain this large is not written, so
    // that whatever is saved can be read back.
    static constexpr size_t kMaxFileBytes = 16u << 20;

    // Null services mean: no registry, no folder listing, the process-wide
    // generator. The host and lister must outlive the settings.
    explicit Settings(SettingsHost* host = nullptr, const DirectoryLister* lister = nullptr,
                      RandomSource* random = nullptr);
    ~Settings() override;

    // Takes the data folder from "installdir", makes it current and reads
    // "config.ini" there (or the built-in defaults).
    void load();
    // Writes the per-screen settings and "config.ini" in the data folder;
    // false when the file could not be written (the old one stays).
    bool save();
    // In preview the terrain is coarsest and the trees fewest (not saved).
    void applyRunMode();

    // The record chain: Settings, Mp3ListSettings, AircraftSettings,
    // GeneralSettings. Reading stops at the first damaged record, which
    // keeps its defaults like every record after it; returns the number of
    // records read before that.
    int readChain(const uint8_t* data, size_t size);
    std::vector<uint8_t> writeChain();
    // false when the file cannot be read or is larger than kMaxFileBytes.
    bool loadFile(const std::string& path);
    // Replaces path in one step (replaceWholeFile); false leaves it as it was.
    bool saveFile(const std::string& path);

    Mp3ListSettings& mp3List() { return *mp3ListRecord_; }
    AircraftSettings& aircraft() { return *aircraftRecord_; }
    GeneralSettings& general() { return *generalRecord_; }

private:
    SettingsHost defaultHost_;
    SettingsHost* host_;
    std::unique_ptr<Mp3ListSettings> mp3ListRecord_;
    std::unique_ptr<AircraftSettings> aircraftRecord_;
    std::unique_ptr<GeneralSettings> generalRecord_;
};

// Published globals: written by the Settings constructor and destructor;
// read by the application, which hands it to the Scene, and the settings
// dialogs.
extern Settings* activeSettings;

// The main settings dialog as data.
namespace mainpage {

constexpr const char* kTitle = "Corvanel 1.1";

enum class Action {
    kNone,
    kClose,
    kShowGeneral,
    kShowAircraft,
    kShowMp3List,
    kShowDisplay
};
struct Command {
    Action action = Action::kNone;
    int result = 0;  // for Close
};
Command onCommand(int controlId);

}  // namespace mainpage

// The list buttons the "Aircraft" and "Mp3 list" pages share (IDC_LIST_*):
// move, remove or clear the selected entries of list and view. False, with
// nothing done, for any other control.
bool applyListCommand(int controlId, StringList& list, ListBoxView& view);
