#pragma once

// The window's settings in the user hive: one string value per setting under the program's
// settings key and the section "ZaVForm". Integers are decimal text ("0x" hexadecimal is read
// too), booleans "1" and "0", characters "#n" below 33 or the character itself, fonts
// "charset:face:pitch:size". A missing or damaged value reads as its default.

#include <QChar>
#include <QRect>
#include <QString>

class QWidget;

#include <memory>
#include <optional>

// One font setting: character set, face name, pitch (0 default, 1 fixed, 2 variable), points.
struct TFontSetting {
    int Charset = 1;
    QString Face = QStringLiteral("Courier New");
    int Pitch = 0;
    int Size = 8;
    bool operator==(const TFontSetting &) const = default;
};

// Integer text: decimal, or hexadecimal after "0x"/"0X" (more than two characters); nullopt
// when it is no number.
std::optional<int> ParseSettingInt(const QString &text);
QString FormatSettingChar(QChar c);
// Empty: character 0; one character: itself; "#n": code n; 'x' quoted: x; anything else 0.
QChar ParseSettingChar(const QString &text);
QString FormatSettingFont(const TFontSetting &font);
// Fields taken up to each colon; numbers that do not convert become 0.
TFontSetting ParseSettingFont(const QString &text);

// A window's state as a setting stores it: 0 normal, 1 minimised, 2 maximised.
int WindowStateSetting(const QWidget &window);
// Puts the window into a stored state; any value but 1 and 2 is the normal state.
void ApplyWindowStateSetting(QWidget &window, int state);

// Where a window's frame goes on a screen's available area: no larger than the area and inside
// it, centred when centre is set; a frame already inside stays where it is.
QRect PlaceWindowFrame(const QRect &frame, const QRect &available, bool centre);
// The size a window opens with at a first start: its designed size, at most nine tenths of the
// available area, so that the frame and the desktop's panels fit around it.
QSize FirstStartSize(const QSize &designed, const QSize &available);
// A top-level window's bounds (without its frame) as they are to be stored: where
// FitWindowOnScreen would put them, so that a window larger than its screen is not stored so.
QRect BoundsOnScreen(const QWidget &window);
// Puts a top-level window inside its screen's available area; firstStart also sizes it by
// FirstStartSize and centres it.
void FitWindowOnScreen(QWidget &window, bool firstStart);

// The section of the window's settings under a key of the user hive.
class TSettingsSection {
public:
    // key: the program's settings key; an empty key reads nothing and writes nothing.
    TSettingsSection(const QString &key, const QString &section, bool write);
    ~TSettingsSection();
    TSettingsSection(const TSettingsSection &) = delete;
    TSettingsSection &operator=(const TSettingsSection &) = delete;

    bool IsOpen() const;
    std::optional<QString> ReadText(const QString &name) const;
    QString ReadText(const QString &name, const QString &defaultValue) const;
    int ReadInt(const QString &name, int defaultValue) const;
    bool ReadBool(const QString &name, bool defaultValue) const;
    QChar ReadChar(const QString &name, QChar defaultValue) const;
    TFontSetting ReadFont(const QString &name, const TFontSetting &defaultValue) const;

    // False (with the reason in Error()) when the hive could not be written.
    bool WriteText(const QString &name, const QString &value);
    bool WriteInt(const QString &name, int value);
    bool WriteBool(const QString &name, bool value);
    bool WriteChar(const QString &name, QChar value);
    bool WriteFont(const QString &name, const TFontSetting &value);
    const QString &Error() const { return m_error; }

private:
    struct TKey;
    std::unique_ptr<TKey> m_key;
    QString m_error;
};
