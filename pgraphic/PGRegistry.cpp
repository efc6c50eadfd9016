// The readers, one line each, in the order they are registered: detection tries them in this
// order and the open dialog's filter lists them so. Every header in readers/ is included
// through PGReaderHeaders.h, made by the build.
#include "PGReaders.h"

#include "PGReaderHeaders.h"

#include <memory>

std::vector<TFileFormatReader*> CreateFileFormatReaders() {
    static std::vector<std::unique_ptr<TFileFormatReader>> Owned;
    Owned.push_back(std::make_unique<TBMPFileFormatReader>());
    Owned.push_back(std::make_unique<TDIBFileFormatReader>());
    Owned.push_back(std::make_unique<TRLEFileFormatReader>());
    Owned.push_back(std::make_unique<TJPGFileFormatReader>());
    Owned.push_back(std::make_unique<TJPEGFileFormatReader>());
    Owned.push_back(std::make_unique<TJIFFileFormatReader>());
    Owned.push_back(std::make_unique<TPNGFileFormatReader>());
    Owned.push_back(std::make_unique<TPCXFileFormatReader>());
    Owned.push_back(std::make_unique<TPBMFileFormatReader>());
    Owned.push_back(std::make_unique<TPGMFileFormatReader>());
    Owned.push_back(std::make_unique<TPPMFileFormatReader>());
    Owned.push_back(std::make_unique<TTGAFileFormatReader>());
    Owned.push_back(std::make_unique<TTIFFileFormatReader>());
    Owned.push_back(std::make_unique<TTIFFFileFormatReader>());
    Owned.push_back(std::make_unique<TWEBPFileFormatReader>());
    Owned.push_back(std::make_unique<THEICFileFormatReader>());
    Owned.push_back(std::make_unique<THEIFFileFormatReader>());
    Owned.push_back(std::make_unique<TAVIFFileFormatReader>());
    Owned.push_back(std::make_unique<TJXLFileFormatReader>());

    std::vector<TFileFormatReader*> Readers;
    for (auto& R : Owned) Readers.push_back(R.get());
    return Readers;
}
