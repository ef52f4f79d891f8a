#pragma once

#include <optional>

#include <QList>
#include <QString>

class LumoraContext;

class FileItem;
class LaunchCommand;
class LumoraPreferences;

/// The game installations the user keeps apart, each a profile with a name and a preferences file of its
/// own (its game folder, flavour and everything else the preferences hold). The preferences file the
/// program always had is the first profile, where and as it is; each further one is a folder
/// "Lumora Profiles/NAME" beside it that is a preferences folder of its own ("Lumora Prefs" and the
/// files kept beside it). "Lumora Profiles.json" beside them keeps the names' order and the first
/// profile's name; without it (or when it is damaged) the folders present are the profiles, by name.
///
/// Names are outside input: one that is empty or only blanks, ".", "..", or holds "/", NUL or a control
/// character is refused, and names compare without regard to case. Two profiles never share a game folder.
/// Every file is replaced atomically.
class ProfileStore {
public:
    enum class State {
        Ready,              ///< its game folder is there
        NoGameFolder,       ///< none chosen yet
        GameFolderGone,     ///< the stored game folder is not there (removed, or a disk not mounted)
        PreferencesMissing, ///< its preferences file is not there
        PreferencesDamaged, ///< its preferences file cannot be read (problem says why)
    };

    struct Profile {
        QString name;
        /// The first profile: the program's own preferences file.
        bool main = false;
        /// The folder of its "Lumora Prefs".
        QString preferencesFolder;
        /// The stored game folder; empty when none is.
        QString gameFolder;
        /// The stored TocFlavor, or the default.
        QString flavor;
        State state = State::NoGameFolder;
        QString problem;
    };

    /// The store of the preferences folder (the context's per-user one by default); the context must outlive
    /// the store.
    explicit ProfileStore(LumoraContext& context, QString preferencesFolder = QString());

    /// Every profile, the first one first. Reads only: nothing is created, set aside or written.
    QList<Profile> list() const;
    /// The profile of that name, in any case.
    std::optional<Profile> find(const QString& name) const;

    /// Each answers false with what failed, where and why in *error, having changed nothing.
    /// A new profile for the game folder (a folder inside its Interface stands for it), with the flavour
    /// given or, when empty, the one the folder is of.
    bool add(const QString& name, const QString& gameFolder, const QString& flavor, QString* error);
    /// Takes the profile away, its folder to the trash; the game folder is left as it is. Not the first one.
    bool remove(const QString& name, QString* error);
    bool rename(const QString& oldName, const QString& newName, QString* error);
    /// Gives the profile another game folder (one whose folder is gone, or a disk mounted elsewhere).
    bool relocate(const QString& name, const QString& gameFolder, QString* error);
    /// Keeps how the profile's game is started (the preference GameCommand); a null command takes it away.
    bool setLaunch(const QString& name, const LaunchCommand& launch, QString* error);

    /// Loads the profile's preferences into the store as the program loads its own: a missing file is made
    /// from the defaults, a damaged one set aside (the user told) and replaced by the defaults. False with
    /// the reason when the file could not be read or written.
    bool load(const Profile& profile, LumoraPreferences& prefs, QString* error) const;

    /// The profile's preferences file.
    static FileItem fileOf(const Profile& profile);

    /// Why the name cannot be a profile's (already trimmed of blanks around it); empty when it can.
    static QString nameRefusal(const QString& name);
    /// The words of a state as listed: "ready", "no game folder", "game folder gone", ...
    static QString stateText(State state);
    static QString profilesFolderName() { return QStringLiteral("Lumora Profiles"); }
    static QString indexFileName() { return QStringLiteral("Lumora Profiles.json"); }
    static QString defaultMainName() { return QStringLiteral("Default"); }

private:
    struct Index {
        QString main;
        QStringList order;
    };
    Index readIndex() const;
    bool writeIndex(const Index& index, QString* error) const;
    QString profileFolder(const QString& name) const;
    Profile read(const QString& name, bool main, const QString& folder) const;
    /// The game folder as stored, or false with the reason it cannot be this profile's.
    bool acceptGameFolder(const QString& given, const QString& except, QString* folder, QString* error) const;
    bool writePreferences(const QString& folder, const QString& gameFolder, const QString& flavor,
                          QString* error) const;

    LumoraContext* m_context;
    QString m_folder;
};
