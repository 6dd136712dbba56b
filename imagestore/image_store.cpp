/*
 * Keeps picture rows in one of three kinds of memory behind a table of function pointers.
 * ChooseBackend copies a constant table into g_memory_backend and notes the code and reserve;
 * AllocatePicture then takes conventional memory itself for code 1, or runs the table's detect,
 * init and allocate in that order. A non-null data pointer marks rows that can be addressed
 * directly, so RowAddress and WriteRow test it first and use the table only for other pictures.
 * The table must stay the same while EMS or XMS pictures live, because their row access and
 * release go through it.
 */
#include "imagestore/image_store.h"

#include <cstring>

#include "platform/dos_files.h"
#include "platform/ems.h"
#include "platform/farheap.h"
#include "platform/little_endian.h"
#include "platform/xms.h"

MemoryBackend g_memory_backend;

namespace {

// What ChooseBackend was told: the image-memory code and the conventional-memory reserve.
struct State {
  uint16_t image_memory = kConventionalMemory;
  uint32_t conventional_reserve = 0;
};
State state;

constexpr uint32_t kEmsPageBytes = 16384;

// Conventional memory: only for an image-memory code outside 1..3, since code 1 allocates
// directly (with the reserve rule) and never calls the backend.
int ConventionalDetect(ImageBuffer*) { return 1; }
int ConventionalInit(ImageBuffer*) { return 1; }
// Sets kind to the conventional code whatever code was configured, so FreePicture later frees data
// directly. The free space must exceed the picture's size, not merely equal it.
int ConventionalAllocate(ImageBuffer* picture) {
  picture->kind = kConventionalMemory;
  if (farheap::CoreLeft() <= picture->total_size) return 0;
  picture->data = static_cast<uint8_t*>(farheap::Allocate(picture->total_size));
  return picture->data != nullptr;
}
void ConventionalFree(ImageBuffer* picture) {
  farheap::Free(picture->data);
  picture->data = nullptr;
}
uint8_t* ConventionalRowAddress(int row, ImageBuffer* picture) {
  return picture->data + static_cast<uint32_t>(row) * picture->stride;
}
void ConventionalWriteRow(const uint8_t* source, int row, ImageBuffer* picture) {
  std::memcpy(picture->data + static_cast<uint32_t>(row) * picture->stride, source,
              picture->stride);
}

// EMS: rows packed into 16 KiB logical pages, never straddling two; one mapping into
// physical page 0 per row access.
int EmsDetect(ImageBuffer*) {
  // The expanded memory manager shows up as a character device under this name. A plain file could
  // bear the same name, so bit 7 of the device information, set for devices, decides.
  int handle = dos::Open("EMMXXXX0", dos::kOpenRead);
  if (handle < 0) return 0;
  uint16_t info = 0;
  bool device = dos::DeviceInformation(handle, &info) && (info & 0x80);
  dos::Close(handle);
  return device;
}
// Stores the page frame segment in the picture, where EmsMapRow needs it to form a pointer.
int EmsInit(ImageBuffer* picture) {
  if (ems::Status() != 0) return 0;
  uint16_t segment = 0;
  if (ems::GetPageFrame(&segment) != 0) return 0;
  picture->page_frame = segment;
  return 1;
}
int EmsAllocate(ImageBuffer* picture) {
  // A row longer than a page could not be mapped in one piece.
  if (picture->stride > kEmsPageBytes || picture->stride == 0) return 0;
  // Each row has a 4-byte entry: the offset within its page, then the logical page number. The
  // extra 4 bytes keep the request above zero for a height of 0.
  picture->row_table = static_cast<uint8_t*>(farheap::Allocate(4u * picture->height + 4));
  if (!picture->row_table) return 0;
  uint32_t offset = 0, page = 0;
  for (uint16_t row = 0; row < picture->height; ++row) {
    Put16(picture->row_table + 4 * row, static_cast<uint16_t>(offset));
    Put16(picture->row_table + 4 * row + 2, static_cast<uint16_t>(page));
    offset += picture->stride;
    // Moves to a new page when the next row would not fit whole. With a stride of 640, row 24 ends
    // at 16000, and 16000 + 640 is over 16384, so row 25 gets page 1, offset 0.
    if (offset + picture->stride > kEmsPageBytes) {
      ++page;
      offset = 0;
    }
  }
  uint32_t pages = page + 1;
  uint16_t unallocated = 0, total = 0, handle = 0;
  // The range test comes first because the page count is narrowed to 16 bits for the call. On
  // failure the row table is released here, since AllocatePicture frees only the picture record.
  if (pages > 0xFFFF || ems::GetPageCounts(&unallocated, &total) != 0 || unallocated < pages ||
      ems::AllocatePages(static_cast<uint16_t>(pages), &handle) != 0) {
    farheap::Free(picture->row_table);
    picture->row_table = nullptr;
    return 0;
  }
  picture->handle = static_cast<int16_t>(handle);
  picture->kind = kEmsMemory;
  return 1;
}
void EmsFree(ImageBuffer* picture) {
  if (picture->handle != -1) ems::ReleasePages(static_cast<uint16_t>(picture->handle));
  picture->handle = -1;
  farheap::Free(picture->row_table);
  picture->row_table = nullptr;
}
// Every call maps into the same physical page 0, so a returned pointer holds only until the next
// EMS row access, even one to another picture.
uint8_t* EmsMapRow(int row, ImageBuffer* picture) {
  const uint8_t* entry = picture->row_table + 4 * row;
  if (ems::MapPage(0, Get16(entry + 2), static_cast<uint16_t>(picture->handle)) != 0)
    return nullptr;
  return ems::FramePointer(picture->page_frame, Get16(entry));
}
uint8_t* EmsRowAddress(int row, ImageBuffer* picture) { return EmsMapRow(row, picture); }
void EmsWriteRow(const uint8_t* source, int row, ImageBuffer* picture) {
  if (uint8_t* place = EmsMapRow(row, picture)) std::memcpy(place, source, picture->stride);
}

// XMS: one block move per row read or row write, through the picture's transfer buffer.
int XmsDetect(ImageBuffer*) { return xms::Installed() && xms::Version() >= 0x0200; }
int XmsInit(ImageBuffer*) { return 1; }
int XmsAllocate(ImageBuffer* picture) {
  // Rounds up to a multiple of 16, which leaves the stride set by AllocatePicture unchanged.
  uint32_t buffer_size = (picture->stride + 15u) & ~15u;
  picture->transfer_buffer = static_cast<uint8_t*>(farheap::Allocate(buffer_size));
  if (!picture->transfer_buffer) return 0;
  picture->kind = kXmsMemory;
  // Whole kilobytes plus one, so a remainder is always covered and the request is never zero:
  // 64000 bytes give 62 + 1 = 63.
  uint32_t kilobytes = picture->total_size / 1024 + 1;
  uint16_t largest = 0, total = 0, handle = 0;
  if (kilobytes > 0xFFFF || !xms::QueryFree(&largest, &total) || largest < kilobytes ||
      !xms::Allocate(static_cast<uint16_t>(kilobytes), &handle)) {
    farheap::Free(picture->transfer_buffer);
    picture->transfer_buffer = nullptr;
    return 0;
  }
  picture->handle = static_cast<int16_t>(handle);
  return 1;
}
void XmsFree(ImageBuffer* picture) {
  if (picture->handle != -1) xms::Free(static_cast<uint16_t>(picture->handle));
  picture->handle = -1;
  farheap::Free(picture->transfer_buffer);
  picture->transfer_buffer = nullptr;
}
// Copies the row out of extended memory. The result is a copy that the next read from the same
// picture overwrites, and changes made to it reach the picture only through WriteRow.
uint8_t* XmsRowAddress(int row, ImageBuffer* picture) {
  xms::Move move = {};
  move.length = picture->stride;
  move.source_handle = static_cast<uint16_t>(picture->handle);
  move.source_offset = static_cast<uint32_t>(row) * picture->stride;
  // In an XMS move, handle 0 means that the other side is an ordinary memory pointer rather than
  // an offset into a block.
  move.dest_handle = 0;
  move.dest_pointer = picture->transfer_buffer;
  return xms::MoveBlock(move) ? picture->transfer_buffer : nullptr;
}
void XmsWriteRow(const uint8_t* source, int row, ImageBuffer* picture) {
  xms::Move move = {};
  move.length = picture->stride;
  move.source_handle = 0;
  move.source_pointer = source;
  move.dest_handle = static_cast<uint16_t>(picture->handle);
  move.dest_offset = static_cast<uint32_t>(row) * picture->stride;
  xms::MoveBlock(move);
}

const MemoryBackend kConventionalBackend = {ConventionalDetect,
                                            ConventionalInit,
                                            ConventionalAllocate,
                                            ConventionalFree,
                                            ConventionalRowAddress,
                                            ConventionalWriteRow,
                                            "DOS"};
const MemoryBackend kEmsBackend = {EmsDetect,     EmsInit,     EmsAllocate, EmsFree,
                                   EmsRowAddress, EmsWriteRow, "EMS"};
const MemoryBackend kXmsBackend = {XmsDetect,     XmsInit,     XmsAllocate, XmsFree,
                                   XmsRowAddress, XmsWriteRow, "XMS"};

// Guards the row table lookup and the offset arithmetic, neither of which checks the row itself.
bool RowInside(const ImageBuffer* picture, int row) { return row >= 0 && row < picture->height; }

}  // namespace

void ChooseBackend(uint16_t image_memory_code, uint16_t conventional_reserve_kb) {
  state.image_memory = image_memory_code;
  state.conventional_reserve = 1024u * conventional_reserve_kb;
  switch (image_memory_code) {
    case kXmsMemory:
      g_memory_backend = kXmsBackend;
      break;
    case kEmsMemory:
      g_memory_backend = kEmsBackend;
      break;
    default:
      g_memory_backend = kConventionalBackend;
      break;
  }
}

ImageBuffer* AllocatePicture(uint16_t width, uint16_t height, uint16_t bytes_per_plane_row,
                             uint16_t bytes_per_row, uint16_t planes, uint32_t extra_reserve) {
  // A row of more than 65520 bytes would round to a stride that 16 bits cannot hold.
  if (bytes_per_row > 0xFFF0) return nullptr;
  auto* picture = static_cast<ImageBuffer*>(farheap::Allocate(sizeof(ImageBuffer)));
  if (!picture) return nullptr;
  *picture = ImageBuffer{};
  picture->width = width;
  picture->height = height;
  picture->bytes_per_plane_row = bytes_per_plane_row;
  picture->planes = planes;
  // Rounds up to 16 bytes: 90 becomes 96, and the largest accepted row, 65520, stays as it is.
  picture->stride = static_cast<uint16_t>((bytes_per_row + 15u) & ~15u);
  // -1 means no EMS or XMS handle is held; the backends' free functions skip the release when they
  // see it.
  picture->handle = -1;
  picture->total_size = static_cast<uint32_t>(picture->stride) * height;

  if (state.image_memory == kConventionalMemory) {
    // Summed in 64 bits so that a large picture plus both reserves cannot wrap round to a small
    // number and pass the test.
    uint64_t needed =
        static_cast<uint64_t>(picture->total_size) + state.conventional_reserve + extra_reserve;
    if (farheap::CoreLeft() > needed)
      picture->data = static_cast<uint8_t*>(farheap::Allocate(picture->total_size));
    if (!picture->data) {
      farheap::Free(picture);
      return nullptr;
    }
    picture->kind = kConventionalMemory;
    std::memcpy(g_memory_backend.name, "DOS", 4);
    return picture;
  }
  // Detection and init run for each picture, not once at start-up, and EmsInit relies on that to
  // fill in the page frame. A backend's allocate undoes its own partial work when it fails, so
  // only the record is left to free.
  if (!g_memory_backend.detect || !g_memory_backend.detect(picture) ||
      !g_memory_backend.init(picture) || !g_memory_backend.allocate(picture)) {
    farheap::Free(picture);
    return nullptr;
  }
  return picture;
}

ImageBuffer* FreePicture(ImageBuffer* picture) {
  if (!picture) return nullptr;
  // Decides by the picture's own kind, so conventional pictures can be freed without the table.
  if (picture->kind == kConventionalMemory) {
    farheap::Free(picture->data);
  } else if (g_memory_backend.free) {
    g_memory_backend.free(picture);
  }
  farheap::Free(picture);
  return nullptr;
}

// How long the pointer stays good depends on the kind: conventional rows stay put until the
// picture is freed, while EMS and XMS rows last only until a later access reuses the page frame or
// the transfer buffer.
uint8_t* RowAddress(ImageBuffer* picture, int row) {
  if (!picture || !RowInside(picture, row)) return nullptr;
  if (picture->data) return ConventionalRowAddress(row, picture);
  return g_memory_backend.row_address(row, picture);
}

// Gives null for EMS and XMS pictures, whose data pointer is not set, so a non-null result is a
// lasting address.
uint8_t* RowInPlace(ImageBuffer* picture, int row) {
  if (!picture || !picture->data || !RowInside(picture, row)) return nullptr;
  return ConventionalRowAddress(row, picture);
}

// The source must hold a full stride of bytes, padding included, because the backends copy that
// much and not just the bytes of the visible row. Rows outside the picture are ignored.
int WriteRow(ImageBuffer* picture, const uint8_t* source, int row) {
  if (!picture || !RowInside(picture, row)) return 1;
  if (picture->data)
    ConventionalWriteRow(source, row, picture);
  else
    g_memory_backend.write_row(source, row, picture);
  return 1;
}

void FillWhite(ImageBuffer* picture) {
  if (!picture) return;
  // 65536 bytes cover any 16-bit stride. The array starts zeroed, so its first byte tells whether
  // it has been filled, and the fill happens once.
  static uint8_t white[0x10000];
  if (white[0] != 0xFF) std::memset(white, 0xFF, sizeof white);
  for (int row = 0; row < picture->height; ++row) WriteRow(picture, white, row);
}
