#include "net/LumoraRetrieveData.h"

LumoraRetrieveData::LumoraRetrieveData(QObject* parent)
    : QObject(parent) {}

LumoraRetrieveData::~LumoraRetrieveData() = default;

void LumoraRetrieveData::ClearChangedFiles() {
    ChangedFiles.clear();
}

void LumoraRetrieveData::ClearCurrentFiles() {
    CurrentFiles->clear();
}
