#pragma once
// ArchiveCDCv1: the container of format version "CDCv1.1" (layout in
// archive_cdc.h). It keeps the header image and the whole block table in memory,
// the table always in plain form, and the container key of a secure container
// in the header image's key field.
#include "archive/archive_cdc.h"
#include "archive/cdc_format.h"
#include "archive/cdc_scratch.h"

namespace Halvex {

class ArchiveCDCv1 final : public ArchiveCDC {
 public:
  // A new container of max(blocks, 64) free records, or without a table when
  // `blocks` is 0: the form readHeader fills.
  explicit ArchiveCDCv1(uint32_t blocks);
  // Releases the table and closes the descriptor.
  ~ArchiveCDCv1() override;
  ArchiveCDCv1(const ArchiveCDCv1&) = delete;
  ArchiveCDCv1& operator=(const ArchiveCDCv1&) = delete;

  int writeHeader(int fd) override;
  int readHeader(int fd, const uint8_t* key, uint32_t keyLength) override;
  int store(CDCBlock& block) override;
  int remove(CDCBlock& block) override;
  int restore(uint32_t index, CDCBlock& block) override;
  int find(CDCBlock& block) override;
  int getBlock(uint32_t index, CDCBlock& block) override;
  int load(CDCBlock& block) override;
  uint32_t getUsedBlocks() override;
  uint32_t getMaxBlocks() override;
  float getFragmentation() override;
  int defragment(int fd, uint32_t blocks) override;
  int setKey(const uint8_t* key, uint32_t keyLength) override;
  int removeKey() override;
  bool printState() override;

  // False when the requested table could not be allocated.
  bool isUsable() const { return usable_; }
  // Read-only containers refuse every change with -24 (set after opening a file
  // for reading only).
  void setReadOnly(bool readOnly) { readOnly_ = readOnly; }
  bool isReadOnly() const { return readOnly_; }
  // The adopted descriptor, or -1.
  int getDescriptor() const { return fd_; }
  bool isSecure() const;
  // The 32-byte key field: the container key of a secure container, zero otherwise.
  const uint8_t* getKey() const { return header_.key; }

 private:
  // Replaces the table with `count` free records; false when out of memory.
  bool resetTable(uint32_t count);
  // The header checksum over version, header image (checksum 0) and table.
  bool computeChecksum(const cdc::Header& header, const cdc::Record* table,
                       uint32_t& checksum) const;
  // Index of the first used record named (name, kind), or -1.
  int findRecord(const char* name, const char* kind) const;
  int firstFreeRecord() const;
  // Bytes between the end of the table and the end of the file, or -1.
  int64_t currentFileSize() const;
  // store's work after its checks: stored bytes, position, write, record.
  int storeChecked(CDCBlock& block, const char* name, const char* kind);
  // store's write of an encrypted block at the end of the file, piece by
  // piece, taking its checksum on the way when `checksum` is given.
  int appendInPieces(const CDCBlock& block, int64_t position, uint64_t size, uint32_t* checksum);
  // Decodes the stored bytes of a checked record into a new buffer of its length.
  int decode(const cdc::Record& record, uint8_t* stored, bool direct, uint8_t*& data);
  // defragment's copy of the live stored bytes to `fd`.
  int copyLiveBlocks(const ArchiveCDCv1& target, int fd);

  char version_[8];
  int fd_ = -1;
  bool readOnly_ = false;
  bool usable_ = true;
  cdc::Header header_;
  cdc::Record* table_ = nullptr;  // header_.blockCount records
  cdc::ScratchBuffer scratch_;    // compressed or encrypted bytes of store and load
};

}  // namespace Halvex
