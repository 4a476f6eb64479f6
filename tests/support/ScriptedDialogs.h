#pragma once

#include "app/ui/Dialogs.h"

#include <QList>
#include <QStringList>

#include <functional>

// The test side of the dialogs seam: every box the program shows must have been expected, in order,
// and answers from the script. Unexpected boxes and unused expectations are reported by problems().
class ScriptedDialogs : public Dialogs {
public:
    enum class Kind { Warning, Information, Error, Confirm, OpenFile, SaveFile, OpenFolder };

    // Exact text for warnings, information and confirmations; errors match when they contain `text`.
    void expectWarning(const QString& text) { m_script.append({Kind::Warning, text, {}, {}}); }
    void expectInformation(const QString& text) { m_script.append({Kind::Information, text, {}, {}}); }
    void expectError(const QString& containing) { m_script.append({Kind::Error, containing, {}, {}}); }
    void expectConfirm(const QString& text, bool answer) {
        m_script.append({Kind::Confirm, text, answer ? QStringLiteral("yes") : QString(), {}});
    }
    // A question during which something else happens (another till writes, the lists follow it) before
    // the user answers.
    void expectConfirm(const QString& text, bool answer, std::function<void()> meanwhile) {
        m_script.append({Kind::Confirm, text, answer ? QStringLiteral("yes") : QString(), std::move(meanwhile)});
    }
    void expectOpenFile(const QString& answer) { m_script.append({Kind::OpenFile, {}, answer, {}}); }
    void expectSaveFile(const QString& answer) { m_script.append({Kind::SaveFile, {}, answer, {}}); }
    void expectOpenFolder(const QString& answer) { m_script.append({Kind::OpenFolder, {}, answer, {}}); }

    // What was shown, as "kind: text" lines.
    const QStringList& shown() const { return m_shown; }
    // Unexpected or mismatched boxes and expectations left unused; empty when the script ran clean.
    QStringList problems() const;
    void reset();

    void warning(QWidget*, const QString& text) override;
    void information(QWidget*, const QString& text) override;
    void error(QWidget*, const QString& text) override;
    bool confirm(QWidget*, const QString& title, const QString& text, Buttons buttons) override;
    QString openFile(QWidget*, const QString& caption, const QString& dir, const QString& filter) override;
    QString saveFile(QWidget*, const QString& caption, const QString& dir, const QString& filter,
                     QString* selectedFilter) override;
    QString openFolder(QWidget*, const QString& caption, const QString& dir) override;

private:
    struct Step {
        Kind kind;
        QString text;
        QString answer;
        std::function<void()> meanwhile;
    };
    QString take(Kind kind, const QString& text);

    QList<Step> m_script;
    QStringList m_shown;
    QStringList m_problems;
};
