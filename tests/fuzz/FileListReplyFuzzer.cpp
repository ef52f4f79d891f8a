// The file-list reply (the answer to "P n"): records of three lines, then "D".
//
// Input: the reply as the server sent it. Every record taken must be safe to use (a name that stays
// below the game folder, sizes within the limits), and the records taken, written out again as a reply,
// must read back the same without an error.

#include <cstddef>
#include <cstdint>

#include "FuzzEnvironment.h"
#include "core/LumoraPreferences.h"
#include "core/RelativeNames.h"
#include "net/DownloadLimits.h"
#include "net/LumoraRetrieveData.h"

namespace {

QByteArray replyOf(const LumoraFileList& files) {
    QByteArray reply;
    for (const LumoraFilePtr& f : files) {
        reply += f->fileName.toUtf8() + '\n';
        reply += QByteArray::number(f->fileSize) + ' ' + QByteArray::number(f->CompressedSize) + '\n';
        reply += f->md5Sum.toUtf8() + '\n';
    }
    return reply + "D\n";
}

QStringList recordsOf(const LumoraFileList& files) {
    QStringList records;
    for (const LumoraFilePtr& f : files)
        records.append(
            QStringLiteral("%1 %2 %3 %4").arg(f->fileName).arg(f->fileSize).arg(f->CompressedSize).arg(f->md5Sum));
    return records;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzEnvironment& env = FuzzEnvironment::instance();
    // Small limits, so that the fuzzer meets them.
    env.prefs().SetPref(QStringLiteral("MaxFileSize"), QStringLiteral("100000"));
    env.prefs().SetPref(QStringLiteral("MaxDownloadSize"), QStringLiteral("250000"));
    const DownloadLimits limits = DownloadLimits::fromPreferences(LumoraContext::current().installation.preferences);

    const QByteArray reply(reinterpret_cast<const char*>(data), qsizetype(size));
    LumoraRetrieveData client{LumoraContext::current()};
    client.ParseFiles(reply);

    qint64 total = 0;
    for (const LumoraFilePtr& f : std::as_const(*client.currentFiles())) {
        FuzzEnvironment::check(Core::IsSafeRelativeName(f->fileName), "a taken name is safe", f->fileName);
        FuzzEnvironment::check(f->fileSize >= 0 && f->fileSize <= limits.maxFileSize,
                               "a taken size is within the limit");
        FuzzEnvironment::check(f->CompressedSize >= 0 && f->CompressedSize <= limits.maxFileSize,
                               "a taken compressed size is within the limit");
        total += f->CompressedSize;
        FuzzEnvironment::check(!f->md5Sum.contains(u'\n'), "a digest is one line");
    }
    FuzzEnvironment::check(total <= limits.maxDownloadSize, "the taken records stay within the download limit");
    FuzzEnvironment::check(client.comError() == !client.errorString().isEmpty(), "an error comes with its message");

    LumoraRetrieveData again{LumoraContext::current()};
    again.ParseFiles(replyOf(*client.currentFiles()));
    FuzzEnvironment::check(!again.comError(), "the taken records written as a reply read without an error",
                           QString::fromUtf8(replyOf(*client.currentFiles())));
    FuzzEnvironment::check(recordsOf(*again.currentFiles()) == recordsOf(*client.currentFiles()),
                           "the taken records read back the same", recordsOf(*again.currentFiles()).join(u'\n'));
    return 0;
}
