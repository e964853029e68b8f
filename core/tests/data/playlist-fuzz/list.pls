[playlist]
NumberOfEntries=3
File1=a.mp3
Title1=Groove Salad (#1): ambient
Length1=-1
File3=http://h/x
Version=2
