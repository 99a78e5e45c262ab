#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

namespace veskar::scanner {

// The paths shown in the two result views, kept beside the views so that the workers can
// ask whether a path is listed without touching the views. Paths compare without regard to
// the case of the Latin letters. Thread-safe.
class ListedPaths {
public:
    enum class View { Detections, Suspicious };

    void add(View view, std::string_view path);
    void remove(View view, std::string_view path);
    void clear(View view);
    bool contains(View view, std::string_view path) const;

private:
    using Counts = std::unordered_map<std::string, int>;
    Counts& counts(View view) { return view == View::Detections ? m_detections : m_suspicious; }
    const Counts& counts(View view) const {
        return view == View::Detections ? m_detections : m_suspicious;
    }
    mutable std::mutex m_mutex;
    Counts m_detections;
    Counts m_suspicious;
};

} // namespace veskar::scanner
