// SPDX-License-Identifier: Apache-2.0
// Texts and paths at the window's boundary. The core's texts are 8-bit Latin-1; file paths are
// the file system's own bytes.
#pragma once

#include <QFile>
#include <QString>
#include <filesystem>
#include <string_view>

namespace ktp::app {

inline QString FromCore(std::string_view text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

inline std::filesystem::path ToPath(const QString& path) {
    if (path.isEmpty())
        return {};
    const QByteArray bytes = QFile::encodeName(path);
    return std::filesystem::path(std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}

inline QString FromPath(const std::filesystem::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

}  // namespace ktp::app
