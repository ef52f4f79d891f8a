#include "addons/UnifiedNoPatch.h"

// The registry's behaviour is being written; until then every item counts as unprotected.
void UnifiedNoPatch::OpenFile() {}
void UnifiedNoPatch::CloseFile() {}
void UnifiedNoPatch::LoadAddOns() {}
void UnifiedNoPatch::SaveAddOns() {}
void UnifiedNoPatch::AddAddOn(const QString&, const FileItem&) {}
void UnifiedNoPatch::RemoveAddOn(const QString&, const FileItem&) {}
bool UnifiedNoPatch::IsProtected(const QString&, const FileItem&) {
    return false;
}
void UnifiedNoPatch::BuildNoPatchList(const FileItem&, QList<FileItem>&) {}
void UnifiedNoPatch::ConvertUnifiedNoPatch(bool) {}
