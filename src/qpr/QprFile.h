// Portable runtime: files and directories over POSIX file descriptors.
//
// Open flags of QPR_OpenFile:
//   0x01 read access, 0x02 write access (neither: opened for reading only);
//   0x04 create: with 0x40 the file must not exist (O_CREAT|O_EXCL); else with
//        0x10 it is created or emptied (O_CREAT|O_TRUNC); else opened or
//        created (O_CREAT);
//   0x08 append: after opening, the position is set to the end;
//   0x10 truncate: without 0x04 an existing file is opened and emptied (needs
//        write access, as an emptied file is a write);
//   0x40 exclusive: only together with 0x04, otherwise the open fails;
//   0x800 no system buffering: accepted; I/O stays buffered because direct
//        I/O would demand aligned buffers and sizes that no caller provides;
//   0x20 has no effect. Without 0x04 and 0x10 an existing file is opened.
// Files are always shared (POSIX has no share modes) and close on exec.
// Attribute flags: 0x1000 read-only (a new file gets mode 0444, else 0666,
// both less the umask); 0x8000 hidden and 0x100 system have no POSIX
// counterpart and are ignored; 0x200 delete when closed: QPR_CloseFile
// unlinks the path the file was opened by, provided it still names that file.
#ifndef QPR_FILE_H
#define QPR_FILE_H

#include <stdint.h>

#include "QprTime.h"

typedef int32_t QPR_FILE_T;
#define QPR_INVALID_FILE (-1)

#define QPR_FILE_READ 0x01
#define QPR_FILE_WRITE 0x02
#define QPR_FILE_CREATE 0x04
#define QPR_FILE_APPEND 0x08
#define QPR_FILE_TRUNCATE 0x10
#define QPR_FILE_EXCLUSIVE 0x40
#define QPR_FILE_NOBUFFER 0x800

#define QPR_FILE_ATTR_SYSTEM 0x100
#define QPR_FILE_ATTR_DELONCLOSE 0x200
#define QPR_FILE_ATTR_READONLY 0x1000
#define QPR_FILE_ATTR_NORMAL 0x2000
#define QPR_FILE_ATTR_HIDDEN 0x8000

// Attribute bits reported by QPR_GetFileInfo and QPR_FindFileInDir.
#define QPR_FILE_PERM_READONLY 0x1000
#define QPR_FILE_PERM_READWRITE 0x6000
#define QPR_FILE_PERM_HIDDEN 0x8000

// Kinds of QPR_FILE_INFO_T.
#define QPR_FILE_KIND_CHAR 1
#define QPR_FILE_KIND_DISK 2
#define QPR_FILE_KIND_PIPE 4
#define QPR_FILE_KIND_OTHER 8

// Kinds of a directory entry.
#define QPR_ENTRY_KIND_DEVICE 1
#define QPR_ENTRY_KIND_LINK 64
#define QPR_ENTRY_KIND_DIR 256
#define QPR_ENTRY_KIND_OTHER 512

#define QPR_MAX_PATH 260

struct QPR_FILE_INFO_T {
    uint32_t kind;          // 2 disk file (also directories), 1 character device, 4 pipe or socket, 8 other
    void *owner;            // always null
    void *group;            // always null
    uint32_t attributes;    // 0x1000 read-only (no owner write bit) or 0x6000; plus 0x8000 for a dot name
    uint32_t volumeSerial;  // device number
    uint32_t linkCount;
    uint64_t fileIndex;     // inode number
    uint64_t size;
    QPR_TIME_T accessTime;
    QPR_TIME_T creationTime;  // birth time where the file system records it, else status change time
    QPR_TIME_T writeTime;
};

// One directory entry.
struct QPR_DIR_ENTRY_T {
    char name[QPR_MAX_PATH];
    uint32_t kind;  // 64 symbolic link, 256 directory, 1 device, 512 other
    uint32_t attributes;
    uint64_t size;
    QPR_TIME_T accessTime;
    QPR_TIME_T creationTime;
    QPR_TIME_T writeTime;
};

// A directory listing; "." and ".." are listed like any entry.
struct QPR_DIR_REC;
typedef QPR_DIR_REC *QPR_DIR_T;

QPR_FILE_T QPR_OpenFile(const char *path, uint32_t openFlags, uint32_t attributeFlags);
int32_t QPR_CloseFile(QPR_FILE_T file);
// 0 with the count read (0 at end of file), or -1 with count 0.
int32_t QPR_ReadFile(QPR_FILE_T file, void *buffer, uint32_t count, uint32_t *countRead);
// Writes the whole buffer; 0 with the count written, or -1 with count 0.
int32_t QPR_WriteFile(QPR_FILE_T file, const void *buffer, uint32_t count, uint32_t *countWritten);
// Origin 0 start, 1 current, 2 end; 0, or -1.
int32_t QPR_SeekFile(QPR_FILE_T file, uint32_t offsetLow, int32_t offsetHigh, int32_t origin, int64_t *newPosition);
// True when the result of a read is not -1 and that read met the end of the
// file: QPR_ReadFile leaves ENODATA in errno when it reads nothing for a
// non-zero count.
int32_t QPR_FileIsEOF(int32_t readResult);
// Writes the file's data through to the device; 0 or -1.
int32_t QPR_FlushFile(QPR_FILE_T file);
int32_t QPR_GetFileInfo(QPR_FILE_T file, QPR_FILE_INFO_T *info);

int32_t QPR_DeleteFile(const char *path);
// Copies content, permission bits and times; 0 or -1. Copying a file onto
// itself fails.
int32_t QPR_CopyFile(const char *source, const char *target, int32_t failIfExists);
// Renames, or copies and deletes across file systems; fails when the target
// exists. 0 or -1.
int32_t QPR_MoveFile(const char *source, const char *target);
// Mode: 0 exists, 2 write, 4 read, 6 both; bit 0 (execute) gives -1.
int32_t QPR_AccessFile(const char *path, int32_t mode);
int32_t QPR_MakeDir(const char *path);
int32_t QPR_RemoveDir(const char *path);

QPR_DIR_T QPR_OpenDir(const char *path);
int32_t QPR_FindFileInDir(QPR_DIR_T dir, QPR_DIR_ENTRY_T *entry);
int32_t QPR_CloseDir(QPR_DIR_T dir);

// The path of the running program (/proc/self/exe); 0, or -1 when it does
// not fit with its terminator.
int32_t QPR_GetCurExePath(char *buffer, uint32_t capacity);

#endif  // QPR_FILE_H
