/*
 * Records each dialog the program opens as a Call in `calls`, in order, and answers from queues
 * that a test fills beforehand. askOkCancel takes the next of okAnswers and chooseFiles the next
 * of fileChoices. whileOpen, when set, runs while each dialog is open, as a user who acts then.
 */
#include "scripteddialogs.h"

namespace tarvelo::testing {

namespace {

// An exhausted queue yields the fallback: Cancel (false) for askOkCancel and no files for
// chooseFiles.
template <typename T> T takeFront(std::deque<T> &queue, T fallback)
{
    if (queue.empty())
        return fallback;
    T value = std::move(queue.front());
    queue.pop_front();
    return value;
}

} // namespace

bool ScriptedDialogs::askOkCancel(const QString &text, const QString &title)
{
    open(Kind::AskOkCancel, title, text);
    return takeFront(okAnswers, false);
}

void ScriptedDialogs::warn(const QString &text, const QString &title)
{
    open(Kind::Warn, title, text);
}

QStringList ScriptedDialogs::chooseFiles(const QString &title, const QString &filter)
{
    // The filter is kept in the text field of the Call.
    open(Kind::ChooseFiles, title, filter);
    return takeFront(fileChoices, QStringList());
}

void ScriptedDialogs::beep()
{
    open(Kind::Beep, QString(), QString());
}

void ScriptedDialogs::open(Kind kind, const QString &title, const QString &text)
{
    calls.append({ kind, title, text });
    // A copy: a dialog opened from whileOpen appends to the list the reference would point
    // into.
    const Call call = calls.constLast();
    if (whileOpen)
        whileOpen(call);
}

QList<ScriptedDialogs::Call> ScriptedDialogs::callsOf(Kind kind) const
{
    QList<Call> matching;
    for (const Call &call : calls) {
        if (call.kind == kind)
            matching.append(call);
    }
    return matching;
}

QStringList ScriptedDialogs::linesOf(Kind kind) const
{
    QStringList lines;
    for (const Call &call : calls) {
        if (call.kind == kind)
            lines.append(call.title + QLatin1Char('|') + call.text);
    }
    return lines;
}

} // namespace tarvelo::testing
