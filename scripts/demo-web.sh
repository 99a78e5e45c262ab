#!/usr/bin/env bash
# Lays out the demo's web site in demo-update/server (served by run.sh on 127.0.0.1): the nine
# pages of the console's web panels, each titled "veskar", with a little news and a picture,
# and points the demo program folder's [web] host at it.
# Usage: bash scripts/demo-web.sh PORT   (after scripts/demo-update.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
port="$1"
site=demo-update/server
mkdir -p "$site/msbo"
cat > "$site/shield.svg" <<'SVG'
<svg xmlns="http://www.w3.org/2000/svg" width="96" height="96" viewBox="0 0 96 96">
<path d="M48 6 L84 20 V46 C84 68 68 84 48 90 C28 84 12 68 12 46 V20 Z" fill="#1e4e8c"/>
<path d="M30 48 L44 62 L68 36" stroke="#fff" stroke-width="8" fill="none"/></svg>
SVG
page() {
  cat > "$1" <<HTML
<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>veskar</title>
<style>body{font:13px sans-serif;margin:8px;color:#333}h3{color:#1e4e8c}</style></head>
<body><img src="/shield.svg" width="48" height="48" alt="">
<h3>$2</h3><p>$3</p><p>最新木马库版本 2.0920 已经发布，请及时升级。</p></body></html>
HTML
}
page "$site/msbo/index.html" "联系我们" "有任何问题，欢迎来信: support@veskar.example"
page "$site/veskar1.html" "安全资讯" "本周发现的新木马：Trojan.Win32.DemoLate。"
page "$site/veskar2.html" "升级说明" "升级后可以查杀更多木马。"
page "$site/veskar3.html" "使用技巧" "开启自动升级，保持木马库最新。"
page "$site/veskar4.html" "提交样本" "发现可疑文件？请提交给我们分析。"
page "$site/veskar5.html" "查杀历史" "这里记录了每一次清除的木马。"
page "$site/veskar6.html" "联系我们" "工作时间：周一至周五。"
page "$site/veskar7.html" "可疑模块" "未知模块不一定是木马，上报后我们会尽快分析。"
page "$site/veskar8.html" "系统快照" "创建快照后可以发现被修改的文件。"
python3 - "$port" <<'PY'
import sys
port = sys.argv[1]
lines = open("demo/product.ini", "rb").read().decode().split("\r\n")
section = ""
for i, line in enumerate(lines):
    if line.startswith("["):
        section = line.strip("[]").lower()
    elif section == "web" and line.startswith("host="):
        lines[i] = "host=127.0.0.1:%s" % port
open("demo/product.ini", "wb").write("\r\n".join(lines).encode())
PY
