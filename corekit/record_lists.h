// Emptying the record lists of the chat and the history viewer: every record is freed (with the
// buffer it holds, for picture records) and the list is left empty. Lists hold owning pointers,
// std::unique_ptr or, for older callers, plain pointers the list owns.
#pragma once

#include <memory>
#include <type_traits>

namespace corekit {

namespace detail {

template <class T>
void FreeRecord(std::unique_ptr<T>& record) {
    record.reset();
}

template <class T>
void FreeRecord(T*& record) {
    delete record;
    record = nullptr;
}

// The buffer a record holds at `data`: an array it owns, or a container of its own.
template <class Record>
void FreeBuffer(Record& record) {
    if constexpr (std::is_pointer_v<decltype(record.data)>) {
        delete[] record.data;
        record.data = nullptr;
    } else {
        record.data.clear();
    }
}

}  // namespace detail

// Frees every record and empties the list; 0.
template <class List>
int ClearRecordList(List& list) {
    for (auto& record : list) detail::FreeRecord(record);
    list.clear();
    return 0;
}

// The same, freeing first the buffer each record holds at `data` (null allowed); 0.
template <class List>
int ClearRecordListWithBuffers(List& list) {
    for (auto& record : list)
        if (record) detail::FreeBuffer(*record);
    return ClearRecordList(list);
}

}  // namespace corekit
