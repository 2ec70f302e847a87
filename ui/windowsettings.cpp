/*
 * Reads and writes the window's settings as registry string values and fits window geometry to a
 * screen. TSettingsSection holds an optional open key through TKey, so a section that could not be
 * opened still answers every call. Each typed read goes through ReadText and a Parse function, and
 * each typed write goes through a Format function and WriteText. PlaceWindowFrame is the single
 * clamping rule: BoundsOnScreen uses it to choose what to store, and FitWindowOnScreen uses it to
 * place the window when it is restored.
 */
#include "ui/windowsettings.h"

#include "platform/registry.h"

#include <QScreen>
#include <QWindow>
#include <QStringList>
#include <QWidget>

// Key stays empty when the settings key is empty or opening failed; every read and write checks it
// first.
struct TSettingsSection::TKey {
    std::optional<myr::RegistryKey> Key;
};

std::optional<int> ParseSettingInt(const QString &text)
{
    bool ok = false;
    int value;
    const QString t = text.trimmed();
    // "0x" alone fails the length test, is parsed as decimal and gives nullopt; "0x1F" gives 31,
    // and hex is read unsigned and cast, so "0xFFFFFFFF" reads as -1.
    if (t.size() > 2 && (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))))
        value = int(t.mid(2).toUInt(&ok, 16));
    else
        value = t.toInt(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

QString FormatSettingChar(QChar c)
{
    // Control characters and the space are written as "#n" (a space as "#32") so that trimming or
    // an empty-looking value cannot lose them.
    if (c.unicode() < 33)
        return QStringLiteral("#%1").arg(c.unicode());
    return QString(c);
}

QChar ParseSettingChar(const QString &text)
{
    if (text.isEmpty())
        return QChar(0);
    // A lone "#" is the character '#' itself; only "#" followed by digits, as in "#9" for a tab,
    // is a code.
    if (text.size() == 1)
        return text.at(0);
    if (text.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        const uint code = text.mid(1).toUInt(&ok);
        // A code that is not a number or lies above 0xFFFF yields character 0.
        return ok && code <= 0xFFFF ? QChar(char16_t(code)) : QChar(0);
    }
    if (text.size() >= 3 && text.startsWith(QLatin1Char('\'')) && text.endsWith(QLatin1Char('\'')))
        return text.at(1);
    return QChar(0);
}

QString FormatSettingFont(const TFontSetting &font)
{
    return QStringLiteral("%1:%2:%3:%4")
        .arg(font.Charset)
        .arg(font.Face)
        .arg(font.Pitch)
        .arg(font.Size);
}

TFontSetting ParseSettingFont(const QString &text)
{
    const QStringList fields = text.split(QLatin1Char(':'));
    TFontSetting font;
    // Missing fields read as empty text, so "1:Arial" gives pitch 0 and size 0; ReadFont then
    // falls back to the default.
    font.Charset = fields.value(0).toInt();
    font.Face = fields.value(1);
    font.Pitch = fields.value(2).toInt();
    font.Size = fields.value(3).toInt();
    return font;
}

TSettingsSection::TSettingsSection(const QString &key, const QString &section, bool write)
    : m_key(std::make_unique<TKey>())
{
    if (key.isEmpty())
        return;
    // The section lives under key\section in the current user's hive; on failure the reason stays
    // in m_error and every read returns its default.
    const std::string path = (key + QLatin1Char('\\') + section).toStdString();
    std::string error;
    m_key->Key =
        myr::RegistryKey::Open(myr::Hive::CurrentUser, path,
                               write ? myr::RegAccess::Write : myr::RegAccess::Read, write, &error);
    if (!m_key->Key)
        m_error = QString::fromStdString(error);
}

TSettingsSection::~TSettingsSection() = default;

bool TSettingsSection::IsOpen() const
{
    return m_key->Key.has_value();
}

std::optional<QString> TSettingsSection::ReadText(const QString &name) const
{
    if (!m_key->Key)
        return std::nullopt;
    const std::optional<std::string> value = m_key->Key->ReadString(name.toStdString());
    if (!value)
        return std::nullopt;
    return QString::fromStdString(*value);
}

QString TSettingsSection::ReadText(const QString &name, const QString &defaultValue) const
{
    return ReadText(name).value_or(defaultValue);
}

int TSettingsSection::ReadInt(const QString &name, int defaultValue) const
{
    const std::optional<QString> text = ReadText(name);
    return text ? ParseSettingInt(*text).value_or(defaultValue) : defaultValue;
}

bool TSettingsSection::ReadBool(const QString &name, bool defaultValue) const
{
    // Any non-zero number reads as true; text that is not a number falls back to the default.
    return ReadInt(name, defaultValue ? 1 : 0) != 0;
}

QChar TSettingsSection::ReadChar(const QString &name, QChar defaultValue) const
{
    const std::optional<QString> text = ReadText(name);
    // A value that is present but unreadable gives character 0, not the default.
    return text ? ParseSettingChar(*text) : defaultValue;
}

TFontSetting TSettingsSection::ReadFont(const QString &name, const TFontSetting &defaultValue) const
{
    const std::optional<QString> text = ReadText(name);
    if (!text)
        return defaultValue;
    TFontSetting font = ParseSettingFont(*text);
    // A damaged value keeps what it can; a font without a face or size is the default.
    if (font.Face.isEmpty() || font.Size <= 0)
        return defaultValue;
    return font;
}

bool TSettingsSection::WriteText(const QString &name, const QString &value)
{
    // A closed section fails here without setting m_error, so Error() may still hold the reason
    // from opening.
    if (!m_key->Key)
        return false;
    std::string error;
    if (m_key->Key->WriteString(name.toStdString(), value.toStdString(), myr::RegType::String,
                                &error))
        return true;
    m_error = QString::fromStdString(error);
    return false;
}

bool TSettingsSection::WriteInt(const QString &name, int value)
{
    return WriteText(name, QString::number(value));
}

bool TSettingsSection::WriteBool(const QString &name, bool value)
{
    return WriteText(name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool TSettingsSection::WriteChar(const QString &name, QChar value)
{
    return WriteText(name, FormatSettingChar(value));
}

bool TSettingsSection::WriteFont(const QString &name, const TFontSetting &value)
{
    return WriteText(name, FormatSettingFont(value));
}

int WindowStateSetting(const QWidget &window)
{
    // Maximised is tested first, so a window that reports both states is stored as 2.
    return window.isMaximized() ? 2 : window.isMinimized() ? 1 : 0;
}

QRect PlaceWindowFrame(const QRect &frame, const QRect &available, bool centre)
{
    // The size is clamped first, so the moves that follow can always bring the frame inside:
    // 1200x900 at (100,100) on 1024x768 at (0,0) becomes 1024x768 at (0,0).
    QRect placed(frame.topLeft(), frame.size().boundedTo(available.size()));
    if (centre) {
        placed.moveCenter(available.center());
        return placed;
    }
    if (placed.right() > available.right())
        placed.moveRight(available.right());
    if (placed.bottom() > available.bottom())
        placed.moveBottom(available.bottom());
    if (placed.left() < available.left())
        placed.moveLeft(available.left());
    if (placed.top() < available.top())
        placed.moveTop(available.top());
    return placed;
}

QSize FirstStartSize(const QSize &designed, const QSize &available)
{
    // The factor is rounded per side: 1920x1040 available gives at most 1728x936.
    return designed.boundedTo(available * 0.9);
}

QRect BoundsOnScreen(const QWidget &window)
{
    const QRect bounds = window.geometry();
    const QScreen *screen = window.screen();
    if (!screen)
        return bounds;
    const QRect frame = window.frameGeometry();
    const QMargins margins(bounds.left() - frame.left(), bounds.top() - frame.top(),
                           frame.right() - bounds.right(), frame.bottom() - bounds.bottom());
    const QRect placed = PlaceWindowFrame(frame, screen->availableGeometry(), false);
    // Geometry excludes the frame and frameGeometry includes it, so the clamped frame loses the
    // same margins before it is stored.
    return placed == frame ? bounds : placed.marginsRemoved(margins);
}

void FitWindowOnScreen(QWidget &window, bool firstStart)
{
    const QScreen *screen = window.screen();
    if (!screen)
        return;
    const QRect available = screen->availableGeometry();
    if (firstStart)
        window.resize(FirstStartSize(window.size(), available.size()));
    // The frame's margins as far as the platform knows them before the window shows.
    window.createWinId();
    const QMargins margins =
        window.windowHandle() ? window.windowHandle()->frameMargins() : QMargins();
    const QRect frame = window.geometry().marginsAdded(margins);
    const QRect placed = PlaceWindowFrame(frame, available, firstStart);
    if (placed == frame)
        return;
    // resize sets the size without the frame, so the margins come off the placed frame's size.
    window.resize(placed.size().shrunkBy(margins));
    window.move(placed.topLeft());  // a window's position is that of its frame
}

void ApplyWindowStateSetting(QWidget &window, int state)
{
    switch (state) {
    case 1:
        window.setWindowState(Qt::WindowMinimized);
        break;
    case 2:
        window.setWindowState(Qt::WindowMaximized);
        break;
    default:
        window.setWindowState(Qt::WindowNoState);
        break;
    }
}
