#pragma once

#include <QByteArray>
#include <QString>
#include <exception>

// Base of the errors that a handler shows to the user: the text is already the message.
class AppError : public std::exception {
public:
    explicit AppError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    const QString& text() const { return m_text; }
    const char* what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// The database engine refused something; the text is the engine's own.
class DbError : public AppError {
public:
    using AppError::AppError;
};

// A text that should have been a number or a date was not.
class ConversionError : public AppError {
public:
    using AppError::AppError;
};
