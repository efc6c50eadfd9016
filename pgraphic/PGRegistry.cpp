// The readers, in the order they are registered.
#include "PGReaders.h"

#include "readers/BMP.h"
#include "readers/JPG.h"
#include "readers/PCX.h"
#include "readers/PNG.h"
#include "readers/PxM.h"
#include "readers/TGA.h"
#include "readers/TIF.h"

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

    std::vector<TFileFormatReader*> Readers;
    for (auto& R : Owned) Readers.push_back(R.get());
    return Readers;
}
